// How the simulated machine stops the program: the way a power switch would, by leaving it. The
// program's code keeps no state on the stack that needs unwinding, so the harness unwinds it with
// this exception and reads the exit status from it.
#pragma once

#include <string>

#include "platform/exit_status.h"

namespace sim {

struct Halt {
  int status;
  std::string reason;  // empty for the program's own sys_exit
};

// Exit status of a run that stopped because the program asked for a key no one can give.
constexpr int kExitNoKeys = exit_status::kNoKeysLeft;

}  // namespace sim
