/*
 * Turns a run's date and time into seconds on one scale, so that two runs can be subtracted, and
 * puts the difference into words. A missing date or time passes through as an empty optional and
 * ends as the "unknown" text.
 */
#include "tools/qrxreport/read/run_time.h"

#include <cstdio>

namespace qrxreport {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 in the proleptic Gregorian calendar (the civil-from-days inverse of
// H. Hinnant's date algorithms).
int64_t days_from_civil(int64_t year, unsigned month, unsigned day) {
  // January and February count as the end of the year before, which puts the leap day last.
  year -= month <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // Check with 1970-01-01: year 1969, era 4, day of year 306, day of era 135080; 584388 + 135080 -
  // 719468 = 0.
  return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

}  // namespace

std::optional<int64_t> run_seconds(const SortedTxtHeader& header) {
  if (!header.date || !header.time) return std::nullopt;
  const RunDate& d = *header.date;
  const RunTime& t = *header.time;
  return days_from_civil(d.year, static_cast<unsigned>(d.month), static_cast<unsigned>(d.day)) *
             kSecondsPerDay +
         t.hour * 3600 + t.minute * 60 + t.second;
}

std::string span_text(uint64_t seconds) {
  // 100000 seconds give 1 day and 13600 left over: "1 day 03:46:40".
  const uint64_t days = seconds / kSecondsPerDay;
  const uint64_t rest = seconds % kSecondsPerDay;
  char clock[16];
  std::snprintf(clock, sizeof(clock), "%02u:%02u:%02u", static_cast<unsigned>(rest / 3600),
                static_cast<unsigned>(rest / 60 % 60), static_cast<unsigned>(rest % 60));
  if (days == 0) return clock;
  return std::to_string(days) + (days == 1 ? " day " : " days ") + clock;
}

std::string between_runs_text(const std::optional<int64_t>& seconds) {
  if (!seconds) return "unknown (a run's date or time line holds none)";
  if (*seconds < 0) {
    return span_text(static_cast<uint64_t>(-*seconds)) + ", NEW is earlier than OLD";
  }
  return span_text(static_cast<uint64_t>(*seconds));
}

}  // namespace qrxreport
