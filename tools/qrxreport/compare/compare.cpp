/*
 * Compares two summaries by walking lists that summarize left in ascending order. Added and gone
 * LBAs are set differences, the unchanged count follows from them, and the zones are matched in
 * one pass and then ranked by growth.
 */
#include "tools/qrxreport/compare/compare.h"

#include <algorithm>
#include <iterator>

#include "tools/qrxreport/read/run_time.h"

namespace qrxreport {

Comparison compare_runs(const Summary& old_run, const Summary& new_run) {
  Comparison c;
  const std::vector<uint64_t>& before = old_run.lbas;
  const std::vector<uint64_t>& after = new_run.lbas;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(c.added));
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                      std::back_inserter(c.gone));
  // Holds because the LBAs are distinct: 5 in NEW with 2 added leave 3 in both.
  c.unchanged = after.size() - c.added.size();

  // Both zone lists are in zone order: walk them side by side.
  auto old_zone = old_run.zones.begin();
  for (const ZoneCount& z : new_run.zones) {
    while (old_zone != old_run.zones.end() && old_zone->zone < z.zone) ++old_zone;
    const uint64_t before_count =
        old_zone != old_run.zones.end() && old_zone->zone == z.zone ? old_zone->defects : 0;
    // The test keeps growth() from wrapping below zero. A zone that only OLD has cannot have grown
    // and is skipped.
    if (z.defects > before_count) c.grown_zones.push_back({z.zone, before_count, z.defects});
  }
  std::stable_sort(c.grown_zones.begin(), c.grown_zones.end(),
                   [](const GrownZone& a, const GrownZone& b) { return a.growth() > b.growth(); });

  const std::optional<int64_t> from = run_seconds(old_run.header);
  const std::optional<int64_t> to = run_seconds(new_run.header);
  // Negative when the newer run is given as OLD.
  if (from && to) c.seconds_between = *to - *from;
  return c;
}

bool same_drive(const Summary& a, const Summary& b) {
  return a.header.model == b.header.model && a.header.serial == b.header.serial;
}

}  // namespace qrxreport
