// The summary and the findings as text for a terminal.
#pragma once

#include <string>
#include <vector>

#include "tools/qrxreport/check/findings.h"
#include "tools/qrxreport/check/left_out.h"
#include "tools/qrxreport/check/summary.h"

namespace qrxreport {

// How many of the busiest zones the text and JSON summaries list.
constexpr size_t kBusiestZonesListed = 5;

// "2004-02-03", "09:05:07", or "unknown" when sorted.txt's line does not hold one.
std::string run_date_text(const Summary& summary);
std::string run_time_text(const Summary& summary);
// "2026-11-02 09:15:00", either half "unknown" when sorted.txt lacks it.
std::string run_date_time_text(const Summary& summary);

// "Records:           7": the label in 19 columns, the value, a line end.
std::string field(const char* label, const std::string& value);
// "\"QRX SIMULATED DRIVE\"": a model or serial trimmed, escaped for a terminal, in quotes.
std::string drive_text(const std::string& model_or_serial);
// "exit status 9 (read with errors)": how the run record says the run ended.
std::string run_record_text(const RunRecord& record);

// The verdict on a run's files, in lines: `head` ("Findings: ") then "none, all five files
// agree" and `end`, or the number of findings and a line each; then what a partial run left out,
// a line each, with the failed drive commands of the run record under their note.
std::string verdict_text(const std::string& head, const std::string& end,
                         const std::vector<Finding>& findings, const LeftOut& left_out);
// "5 (0x000000000005)"
std::string lba_text(uint64_t lba);
// "zone 145 (LBA 304087040 to 306184191)"
std::string zone_range_text(uint64_t zone);

std::string summary_text(const Summary& summary, const std::vector<Finding>& findings);

}  // namespace qrxreport
