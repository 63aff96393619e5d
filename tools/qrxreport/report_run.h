// One run of qrxreport: read, check, summarise, print.
#pragma once

#include <ostream>

#include "tools/qrxreport/check/left_out.h"
#include "tools/qrxreport/report_options.h"

namespace qrxreport {

namespace exit_status {
constexpr int kAgree = 0;
constexpr int kFindings = 1;
constexpr int kCannotRead = 2;  // also a bad command line, or a page that cannot be written
constexpr int kPartial = 3;     // the files agree, but the run left something out
}  // namespace exit_status

// The status of a report, and of an archive that stored the run, for its verdict.
int verdict_status(Verdict verdict);

int run_report(const ReportOptions& options, std::ostream& out, std::ostream& err);

}  // namespace qrxreport
