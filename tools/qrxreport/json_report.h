// The summary and the findings as one JSON document (field names in docs/qrxreport.md).
#pragma once

#include <string>
#include <vector>

#include "tools/qrxreport/findings.h"
#include "tools/qrxreport/summary.h"

namespace qrxreport {

constexpr int kJsonFormatVersion = 1;

std::string json_report(const Summary& summary, const std::vector<Finding>& findings,
                        int exit_status);

}  // namespace qrxreport
