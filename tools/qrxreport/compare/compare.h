// What changed between two runs of one drive: the defects that came and went, the zones that
// grew, and the time between the runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/qrxreport/check/findings.h"
#include "tools/qrxreport/check/summary.h"

namespace qrxreport {

// One run as compare reads it: its summary and the findings of its own checks.
struct CheckedRun {
  Summary summary;
  std::vector<Finding> findings;
};

struct GrownZone {
  uint64_t zone = 0;
  uint64_t old_defects = 0;  // distinct defect LBAs in the zone in OLD
  uint64_t new_defects = 0;  // and in NEW, more than in OLD
  uint64_t growth() const { return new_defects - old_defects; }
};

struct Comparison {
  std::vector<uint64_t> added;             // distinct LBAs of NEW that OLD does not hold, ascending
  std::vector<uint64_t> gone;              // distinct LBAs of OLD that NEW does not hold, ascending
  uint64_t unchanged = 0;                  // distinct LBAs in both
  std::vector<GrownZone> grown_zones;      // most growth first, the lower zone first among equals
  std::optional<int64_t> seconds_between;  // NEW's time minus OLD's, when both are known
};

Comparison compare_runs(const Summary& old_run, const Summary& new_run);

// Model and serial equal, as sorted.txt writes them (trailing blanks included).
bool same_drive(const Summary& a, const Summary& b);

}  // namespace qrxreport
