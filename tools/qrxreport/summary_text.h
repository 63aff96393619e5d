// The summary and the findings as text for a terminal.
#pragma once

#include <string>
#include <vector>

#include "tools/qrxreport/findings.h"
#include "tools/qrxreport/summary.h"

namespace qrxreport {

// How many of the busiest zones the text and JSON summaries list.
constexpr size_t kBusiestZonesListed = 5;

// "2004-02-03", "09:05:07", or "unknown" when sorted.txt's line does not hold one.
std::string run_date_text(const Summary& summary);
std::string run_time_text(const Summary& summary);

std::string summary_text(const Summary& summary, const std::vector<Finding>& findings);

}  // namespace qrxreport
