// The summary and the findings as one JSON document (its fields in docs/qrxreport.1 and the
// README).
#pragma once

#include <string>
#include <vector>

#include "tools/qrxreport/check/findings.h"
#include "tools/qrxreport/check/summary.h"

namespace qrxreport {

// Of every document qrxreport writes. 2: the verdict tells a partial run from a complete one,
// drives carry their trimmed model and serial, a run its run record.
constexpr int kJsonFormatVersion = 2;

std::string json_report(const Summary& summary, const std::vector<Finding>& findings,
                        int exit_status);

}  // namespace qrxreport
