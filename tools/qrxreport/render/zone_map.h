// The drive as a strip of 1 GB zones, wrapped into rows, each zone coloured by its defects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/qrxreport/check/summary.h"

namespace qrxreport {

// More zones than this (a drive over 16 TB, or a damaged LBA) are drawn several to a cell, the
// fewest that keep the map within this many cells.
constexpr uint64_t kMaxMapCells = 16384;
constexpr uint64_t kMapColumns = 64;

// A cell is drawn at one of nine levels: its defects in ninths of the busiest cell's, rounded up,
// so that a dense log still shows where its defects lie; on a map whose busiest cell holds nine
// or fewer, the level is the count itself.
constexpr uint64_t kLevels = 9;
// 0 for an empty cell, else 1 to kLevels.
uint64_t cell_level(uint64_t count, uint64_t busiest);
// The most defects a cell of `level` holds on a map whose busiest cell holds `busiest`.
uint64_t level_ceiling(uint64_t level, uint64_t busiest);
// True when the levels are the counts themselves: no cell holds more than kLevels.
bool levels_are_counts(uint64_t busiest);

struct ZoneMap {
  uint64_t zones = 0;           // 1 GB zones from LBA 0 to the capacity or the highest defect
  uint64_t zones_per_cell = 1;  // a power of two
  std::vector<uint64_t> cells;  // distinct defects per cell
  uint64_t busiest = 0;         // the most in one cell
  // Set by mark_added for a comparison of two runs: per cell, the defects new in the later run.
  std::vector<uint64_t> added;
  uint64_t most_added = 0;
};

// `capacity_sectors`: the drive's size; without it, or when a defect lies beyond it, the map
// reaches to the highest defect.
// At most `max_cells` cells (a power of two of zones to a cell).
ZoneMap make_zone_map(const Summary& summary, std::optional<uint64_t> capacity_sectors,
                      uint64_t max_cells = kMaxMapCells);

// Counts `added_lbas` (defects new in the run the map was made of) into their cells.
void mark_added(ZoneMap* map, const std::vector<uint64_t>& added_lbas);

// What one cell of `map` covers, for a legend: "1 GB zone", or "4 GB cell" when cells hold more.
std::string cell_unit_text(const ZoneMap& map);

// An <svg> element: one <rect class="zone"> per cell with data-zone (its first zone),
// data-zones (how many), data-count and a <title>, row labels in GB and a colour scale. On a
// marked map, every cell also carries data-added, and a cell holding new defects has the class
// "zone added" and a colour of its own scale (blue), so that new defects stand apart from old.
std::string zone_map_svg(const ZoneMap& map);

}  // namespace qrxreport
