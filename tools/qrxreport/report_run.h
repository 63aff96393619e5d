// One run of qrxreport: read, check, summarise, print.
#pragma once

#include <ostream>

#include "tools/qrxreport/report_options.h"

namespace qrxreport {

namespace exit_status {
constexpr int kAgree = 0;
constexpr int kFindings = 1;
constexpr int kCannotRead = 2;  // also a bad command line, or a page that cannot be written
}  // namespace exit_status

int run_report(const ReportOptions& options, std::ostream& out, std::ostream& err);

}  // namespace qrxreport
