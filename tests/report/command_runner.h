// Running qrxreport in the test's own process, and other executables through the shell.
#pragma once

#include <string>
#include <vector>

namespace report_test {

struct CommandResult {
  int status = -1;
  std::string out, err;
};

// qrxreport's command line (without the program name) as main() takes it: a command word
// first, or the single-run report's options. The line must parse.
CommandResult qrxreport_in_process(const std::vector<std::string>& args);

std::string shell_quoted(const std::string& text);

// Exit status of a shell command, or -1 when it did not end normally.
int run_shell(const std::string& command);

}  // namespace report_test
