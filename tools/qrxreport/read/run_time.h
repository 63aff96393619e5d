// When a run was made, from the date and time lines of its sorted.txt, as a count of seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/qrxreport/read/sorted_txt.h"

namespace qrxreport {

// Seconds from 1970-01-01 00:00:00 to the run's date and time, both read as the same local
// clock (the program's files carry no time zone); none when either line does not hold one.
std::optional<int64_t> run_seconds(const SortedTxtHeader& header);

// "33 days 04:05:06" (one day: "1 day"), for a span of seconds that is not negative.
std::string span_text(uint64_t seconds);

// The time from one run to a later one: the span, ", NEW is earlier than OLD" after it when
// negative, or "unknown (a run's date or time line holds none)".
std::string between_runs_text(const std::optional<int64_t>& seconds);

}  // namespace qrxreport
