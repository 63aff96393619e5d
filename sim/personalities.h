// Named sets of options that stand for a real device other than the simulator's default, which
// `qrxsim --personality NAME` applies in the order given. docs/sim-devices.md tells each one's
// values and where they come from.
#pragma once

#include <span>
#include <string_view>

#include "sim/machine.h"

namespace sim {

// The device a personality stands for.
enum class PersonalityOf { kDrive, kCard };  // the card: its PCI function and its board

struct Personality {
  const char* name;
  const char* description;  // one line, with where its values come from
  void (*apply)(MachineOptions& options);
  PersonalityOf device;
};

// Every personality, in the order qrxsim --help lists them.
std::span<const Personality> personalities();
// The personality of that name; nullptr when there is none.
const Personality* find_personality(std::string_view name);

}  // namespace sim
