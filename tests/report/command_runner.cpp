#include "tests/report/command_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "tools/qrxreport/command_line.h"
#include "tools/qrxreport/commands.h"
#include "tools/qrxreport/report_options.h"
#include "tools/qrxreport/report_run.h"

namespace report_test {

CommandResult qrxreport_in_process(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"qrxreport"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  const int argc = static_cast<int>(argv.size());
  std::ostringstream out, err;
  CommandResult result;
  std::string error;
  if (argc > 1 && qrxreport::command_named(argv[1])) {
    qrxreport::CommandOptions options;
    const bool parsed = qrxreport::parse_command_options(argc, argv.data(), &options, &error);
    EXPECT_TRUE(parsed) << error;
    if (parsed) result.status = qrxreport::run_command(options, out, err);
  } else {
    qrxreport::ReportOptions options;
    const bool parsed = qrxreport::parse_report_options(argc, argv.data(), &options, &error);
    EXPECT_TRUE(parsed) << error;
    if (parsed) result.status = qrxreport::run_report(options, out, err);
  }
  result.out = out.str();
  result.err = err.str();
  return result;
}

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int run_shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace report_test
