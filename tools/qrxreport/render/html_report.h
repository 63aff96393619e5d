// The report as one self-contained HTML page: no script, font or style from elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/qrxreport/check/findings.h"
#include "tools/qrxreport/check/summary.h"

namespace qrxreport {

// The summary, the findings, the zone map up to `capacity_sectors` (or the highest defect), the
// histogram of step values and the sorted list.
std::string html_report(const Summary& summary, const std::vector<Finding>& findings,
                        std::optional<uint64_t> capacity_sectors);

}  // namespace qrxreport
