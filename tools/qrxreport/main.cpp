// qrxreport [DIR] [--json | --tty] [--html FILE] [--capacity SECTORS]
// qrxreport compare OLD_DIR NEW_DIR | archive DB DIR | history DB [SERIAL] ...
#include <iostream>

#include "platform/stdout_check.h"
#include "tools/qrxreport/commands.h"
#include "tools/qrxreport/report_options.h"
#include "tools/qrxreport/report_run.h"

namespace {

int report_main(int argc, char** argv) {
  if (argc > 1 && qrxreport::command_named(argv[1])) return qrxreport::command_main(argc, argv);
  qrxreport::ReportOptions options;
  std::string error;
  if (!qrxreport::parse_report_options(argc, argv, &options, &error)) {
    std::cerr << qrxreport::bad_command_line(error);
    return qrxreport::exit_status::kCannotRead;
  }
  if (options.help) {
    std::cout << qrxreport::report_usage() << qrxreport::commands_usage();
    return qrxreport::exit_status::kAgree;
  }
  return qrxreport::run_report(options, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  const int status = report_main(argc, argv);
  // A report that did not reach standard output is a file that could not be written.
  return platform::close_stdout("qrxreport") ? status : qrxreport::exit_status::kCannotRead;
}
