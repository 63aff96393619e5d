// qrxreport [DIR] [--json] [--html FILE] [--capacity SECTORS]
#include <iostream>

#include "tools/qrxreport/report_options.h"
#include "tools/qrxreport/report_run.h"

int main(int argc, char** argv) {
  qrxreport::ReportOptions options;
  std::string error;
  if (!qrxreport::parse_report_options(argc, argv, &options, &error)) {
    std::cerr << "qrxreport: " << error << " (try qrxreport --help)\n";
    return qrxreport::exit_status::kCannotRead;
  }
  if (options.help) {
    std::cout << qrxreport::report_usage();
    return qrxreport::exit_status::kAgree;
  }
  return qrxreport::run_report(options, std::cout, std::cerr);
}
