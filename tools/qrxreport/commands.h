// Runs one of qrxreport's commands: compare, archive, history.
#pragma once

#include <ostream>

#include "tools/qrxreport/command_line.h"

namespace qrxreport {

// The exit status as the command's usage tells it.
int run_command(const CommandOptions& options, std::ostream& out, std::ostream& err);

// main() for a command line whose first argument names a command.
int command_main(int argc, const char* const* argv);

}  // namespace qrxreport
