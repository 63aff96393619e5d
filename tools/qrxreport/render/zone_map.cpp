/*
 * Groups the drive's zones into cells, counts the defects in each and draws the cells as an SVG
 * grid with its legend. make_zone_map comes first and leaves at least one cell, which mark_added
 * and zone_map_svg both rely on. mark_added is optional: the drawing takes a non-empty `added` as
 * the sign of a comparison and then adds the second colours and legend line. Cells and legend
 * swatches get their colours from the same level functions, so a change to the levels reaches
 * both.
 */
#include "tools/qrxreport/render/zone_map.h"

#include <algorithm>
#include <cstdio>

#include "tools/log_formats/log_formats.h"

namespace qrxreport {
namespace {

constexpr int kCell = 15;  // pixels per cell, gap included
constexpr int kGap = 1;
constexpr int kLabelWidth = 72;  // row labels on the left
constexpr int kLegendHeight = 44;
constexpr int kAddedLegendHeight = 22;
constexpr uint64_t kScaleLeft = kLabelWidth + 44;  // the legend's scale, after the empty swatch
// Nine levels fill this exactly, at 22 pixels each; 4, 5, 7 or 8 levels leave a few pixels free at
// the right, because the swatch width is rounded down.
constexpr uint64_t kScaleWidth = 198;
constexpr const char* kEmptyFill = "#e6e9ec";

struct Rgb {
  int r, g, b;
};
// Old defects: light amber for one defect to deep red for the busiest cell.
constexpr Rgb kFewDefects = {0xfd, 0xd4, 0x9e}, kMostDefects = {0x99, 0x10, 0x1c};
// New defects: light to deep blue, by the new defects in the cell.
constexpr Rgb kFewAdded = {0x9e, 0xca, 0xe1}, kMostAdded = {0x08, 0x30, 0x9c};

// The colour of `level` on a scale whose top level is `top`: `from` at level 1, `to` at the top.
std::string level_fill(uint64_t level, uint64_t top, Rgb from, Rgb to) {
  // A single level takes the deep end, which also avoids dividing by zero. `level` must be at
  // least 1, since level - 1 is unsigned. Level 5 of 9 gives t = 0.5, and the old-defect colours
  // then mix to #cb725d.
  const double t = top <= 1 ? 1.0 : static_cast<double>(level - 1) / (top - 1);
  const auto mix = [t](int a, int b) { return static_cast<int>(a + (b - a) * t); };
  char colour[8];
  std::snprintf(colour, sizeof(colour), "#%02x%02x%02x", mix(from.r, to.r), mix(from.g, to.g),
                mix(from.b, to.b));
  return colour;
}

// A cell's colour by its level, the busiest cell (`most`) at the deep end.
std::string fill_between(uint64_t count, uint64_t most, Rgb from, Rgb to) {
  // Zero has to leave here, as level_fill cannot take level 0.
  if (count == 0) return kEmptyFill;
  return level_fill(cell_level(count, most), cell_level(most, most), from, to);
}

std::string fill_for(uint64_t count, uint64_t busiest) {
  return fill_between(count, busiest, kFewDefects, kMostDefects);
}

std::string gb(uint64_t zone) {
  return std::to_string(zone) + " GB";
}

// The legend's scale: a swatch for every level up to the one of the busiest cell (`most`), each
// titled with the counts it stands for.
std::string level_swatches(uint64_t most, Rgb from, Rgb to, uint64_t y, const char* cls) {
  // With no defects at all, `top` would be 0 and the width below would divide by zero; raising the
  // count to 1 draws one swatch instead.
  const uint64_t busiest = std::max<uint64_t>(most, 1);
  const uint64_t top = cell_level(busiest, busiest);
  const uint64_t width = kScaleWidth / top;
  std::string svg;
  for (uint64_t level = 1; level <= top; ++level) {
    // A level starts one above the ceiling of the level before it, so the ranges neither overlap
    // nor leave a gap. With 20 in the busiest cell, the first levels read 1 to 2, 3 to 4 and 5 to
    // 6.
    const uint64_t low = level_ceiling(level - 1, busiest) + 1;
    const uint64_t high = level_ceiling(level, busiest);
    svg += std::string("<rect class=\"") + cls + "\" x=\"" +
           std::to_string(kScaleLeft + (level - 1) * width) + "\" y=\"" + std::to_string(y) +
           "\" width=\"" + std::to_string(width) + "\" height=\"14\" fill=\"" +
           level_fill(level, top, from, to) + "\" data-level=\"" + std::to_string(level) +
           "\"><title>" + std::to_string(low) + (high > low ? " to " + std::to_string(high) : "") +
           (high == 1 ? " defect" : " defects") + "</title></rect>\n";
  }
  return svg;
}

// How the levels read, after the legend's words.
std::string scale_words(uint64_t most) {
  return levels_are_counts(most) ? "" : ", in ninths of the busiest cell";
}

// The divisor of the levels: the busiest cell, but never fewer than kLevels defects.
uint64_t level_scale(uint64_t busiest) {
  // The floor makes the level equal the count on a sparse map, and keeps the divisor above zero on
  // an empty one.
  return std::max(busiest, kLevels);
}

}  // namespace

// Rounding up gives even a single defect level 1, so it never looks like an empty cell. With 20 in
// the busiest cell, 3 defects give (27 + 19) / 20 = level 2, and 20 give level 9.
uint64_t cell_level(uint64_t count, uint64_t busiest) {
  const uint64_t scale = level_scale(busiest);
  return (count * kLevels + scale - 1) / scale;
}

// The inverse of cell_level: rounding down here matches rounding up there, so this is the largest
// count that still falls in `level`. For 20 in the busiest cell, level 2 ends at 40 / 9 = 4.
// Change the two together, or the legend's ranges no longer fit the cells.
uint64_t level_ceiling(uint64_t level, uint64_t busiest) {
  return level * level_scale(busiest) / kLevels;
}

bool levels_are_counts(uint64_t busiest) {
  return busiest <= kLevels;
}

ZoneMap make_zone_map(const Summary& summary, std::optional<uint64_t> capacity_sectors,
                      uint64_t max_cells) {
  ZoneMap map;
  // A capacity that ends inside a zone counts that zone as a whole one.
  uint64_t zones = capacity_sectors ? (*capacity_sectors + log_format::kSectorsPerZone - 1) >>
                                          log_format::kZoneShift
                                    : 0;
  if (summary.highest_lba)
    zones = std::max(zones, (*summary.highest_lba >> log_format::kZoneShift) + 1);
  // One zone at least, so that `cells` is never empty: the max_element result below is
  // dereferenced, and zone_map_svg divides by the number of columns.
  map.zones = std::max<uint64_t>(zones, 1);
  // Doubles the cell size until the map fits: 40000 zones with a limit of 16384 go from 20000
  // cells at two zones each to 10000 at four. `max_cells` must be at least 1, because the number
  // of cells does not fall below one.
  while ((map.zones + map.zones_per_cell - 1) / map.zones_per_cell > max_cells) {
    map.zones_per_cell *= 2;
  }
  map.cells.assign((map.zones + map.zones_per_cell - 1) / map.zones_per_cell, 0);
  // The index is not checked: a zone in the summary must lie within the capacity or not above the
  // zone of highest_lba.
  for (const ZoneCount& z : summary.zones) map.cells[z.zone / map.zones_per_cell] += z.defects;
  map.busiest = *std::max_element(map.cells.begin(), map.cells.end());
  return map;
}

void mark_added(ZoneMap* map, const std::vector<uint64_t>& added_lbas) {
  // Starts from zero, so a second call replaces the earlier marks. The vector becomes non-empty
  // even when no LBA was added, and the map then still counts as marked.
  map->added.assign(map->cells.size(), 0);
  for (uint64_t lba : added_lbas) {
    const uint64_t cell = (lba >> log_format::kZoneShift) / map->zones_per_cell;
    // An LBA beyond the last cell is left out of the counts; the map does not grow for it.
    if (cell < map->added.size()) ++map->added[cell];
  }
  map->most_added = *std::max_element(map->added.begin(), map->added.end());
}

std::string cell_unit_text(const ZoneMap& map) {
  return map.zones_per_cell == 1 ? std::string("1 GB zone") : gb(map.zones_per_cell) + " cell";
}

std::string zone_map_svg(const ZoneMap& map) {
  const uint64_t cells = map.cells.size();
  // A map of fewer than 64 cells is only as wide as its cells, with a single row.
  const uint64_t columns = std::min(cells, kMapColumns);
  const uint64_t rows = (cells + columns - 1) / columns;
  const uint64_t width = kLabelWidth + columns * kCell + 8;
  const uint64_t grid_height = rows * kCell;
  const bool marked = !map.added.empty();
  const uint64_t height = grid_height + kLegendHeight + (marked ? kAddedLegendHeight : 0);
  std::string svg = "<svg class=\"zone-map\" width=\"" + std::to_string(width) + "\" height=\"" +
                    std::to_string(height) + "\" data-zones=\"" + std::to_string(map.zones) +
                    "\" data-zones-per-cell=\"" + std::to_string(map.zones_per_cell) +
                    "\" role=\"img\">\n";
  for (uint64_t row = 0; row < rows; ++row) {
    // The label is the start of the row's first zone: with 64 columns and 4 zones to a cell, the
    // second row reads 256 GB.
    svg += "<text class=\"row-label\" x=\"" + std::to_string(kLabelWidth - 6) + "\" y=\"" +
           std::to_string(row * kCell + kCell - 4) + "\" text-anchor=\"end\">" +
           gb(row * columns * map.zones_per_cell) + "</text>\n";
  }
  for (uint64_t cell = 0; cell < cells; ++cell) {
    const uint64_t first = cell * map.zones_per_cell;
    // The last cell may cover fewer zones than the others: of 10 zones at 4 to a cell, it starts
    // at zone 8 and spans 2.
    const uint64_t span = std::min(map.zones_per_cell, map.zones - first);
    const uint64_t count = map.cells[cell];
    const uint64_t added = marked ? map.added[cell] : 0;
    std::string what = std::to_string(count) + (count == 1 ? " defect" : " defects");
    if (added != 0) what += ", " + std::to_string(added) + " new";
    const std::string where =
        span == 1
            ? "zone " + std::to_string(first) + " (" + gb(first) + " to " + gb(first + 1) + ")"
            : "zones " + std::to_string(first) + " to " + std::to_string(first + span - 1) + " (" +
                  gb(first) + " to " + gb(first + span) + ")";
    // A cell with new defects is coloured by their number alone, against most_added; its full
    // count stays in data-count and the title.
    const std::string fill = added != 0 ? fill_between(added, map.most_added, kFewAdded, kMostAdded)
                                        : fill_for(count, map.busiest);
    // Cells run left to right, then down: in a map of 64 columns, cell 65 lies in column 1 of row
    // 1, at x = 87 and y = 15.
    svg += std::string("<rect class=\"") + (added != 0 ? "zone added" : "zone") + "\" x=\"" +
           std::to_string(kLabelWidth + cell % columns * kCell) + "\" y=\"" +
           std::to_string(cell / columns * kCell) + "\" width=\"" + std::to_string(kCell - kGap) +
           "\" height=\"" + std::to_string(kCell - kGap) + "\" fill=\"" + fill + "\" data-zone=\"" +
           std::to_string(first) + "\" data-zones=\"" + std::to_string(span) + "\" data-count=\"" +
           std::to_string(count) + "\"" +
           (marked ? " data-added=\"" + std::to_string(added) + "\"" : std::string()) + "><title>" +
           where + ": " + what + "</title></rect>\n";
  }
  // The colour scale: empty, then the levels from one defect up to the busiest cell.
  const uint64_t y = grid_height + 12;
  svg += "<rect x=\"" + std::to_string(kLabelWidth) + "\" y=\"" + std::to_string(y) +
         "\" width=\"14\" height=\"14\" fill=\"" + kEmptyFill + "\"/>\n";
  svg += "<text class=\"legend\" x=\"" + std::to_string(kLabelWidth + 20) + "\" y=\"" +
         std::to_string(y + 11) + "\">0</text>\n";
  svg += level_swatches(map.busiest, kFewDefects, kMostDefects, y, "scale");
  svg += "<text class=\"legend\" x=\"" + std::to_string(kScaleLeft) + "\" y=\"" +
         std::to_string(y + 28) + "\">1</text>\n";
  // The label shows at least 1, to match the one swatch of an empty map, while data-busiest keeps
  // the true 0.
  svg += "<text class=\"legend\" x=\"" + std::to_string(kScaleLeft + kScaleWidth) + "\" y=\"" +
         std::to_string(y + 28) + "\" text-anchor=\"end\" data-busiest=\"" +
         std::to_string(map.busiest) + "\">" + std::to_string(std::max<uint64_t>(map.busiest, 1)) +
         "</text>\n";
  svg += "<text class=\"legend\" x=\"" + std::to_string(kScaleLeft + kScaleWidth + 12) + "\" y=\"" +
         std::to_string(y + 11) + "\">defects per " + cell_unit_text(map) +
         scale_words(map.busiest) + "</text>\n";
  if (marked) {
    // This swatch ends 62 pixels below the grid, within the 66 that the two legend heights
    // reserve; moving it down needs a larger kAddedLegendHeight.
    const uint64_t y2 = y + kAddedLegendHeight + 14;
    svg += level_swatches(map.most_added, kFewAdded, kMostAdded, y2, "scale-added");
    svg += "<text class=\"legend\" x=\"" + std::to_string(kScaleLeft + kScaleWidth + 12) +
           "\" y=\"" + std::to_string(y2 + 11) + "\" data-most-added=\"" +
           std::to_string(map.most_added) + "\">cells holding new defects, 1 to " +
           std::to_string(std::max<uint64_t>(map.most_added, 1)) + " new" +
           scale_words(map.most_added) + "</text>\n";
  }
  return svg + "</svg>\n";
}

}  // namespace qrxreport
