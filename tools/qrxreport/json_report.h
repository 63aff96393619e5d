// The summary and the findings as one JSON document (field names in docs/qrxreport.md).
#pragma once

#include <string>
#include <vector>

#include "tools/qrxreport/findings.h"
#include "tools/qrxreport/summary.h"

namespace qrxreport {

// Of every document qrxreport writes. 2: drives carry their trimmed model and serial too.
constexpr int kJsonFormatVersion = 2;

std::string json_report(const Summary& summary, const std::vector<Finding>& findings,
                        int exit_status);

}  // namespace qrxreport
