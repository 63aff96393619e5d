/*
 * Groups the defect counts of a run's zones into a limited number of cells and draws them as an
 * SVG grid with a colour legend. make_zone_map settles the number of zones, the zones per cell and
 * the busiest cell; zone_map_svg relies on those figures and on there being at least one cell. The
 * colours are relative to the busiest cell of the same map, so they cannot be compared between
 * maps.
 */
#include "tools/qrxreport/zone_map.h"

#include <algorithm>
#include <cstdio>

#include "tools/qrxreport/log_formats.h"

namespace qrxreport {
namespace {

constexpr int kCell = 15;  // pixels per cell, gap included
constexpr int kGap = 1;
constexpr int kLabelWidth = 72;  // row labels on the left
constexpr int kLegendHeight = 44;
constexpr const char* kEmptyFill = "#e6e9ec";

// Light amber for one defect to deep red for the busiest cell.
std::string fill_for(uint64_t count, uint64_t busiest) {
  if (count == 0) return kEmptyFill;
  // Scales from 0 for one defect to 1 for the busiest cell; when the busiest holds one, t is 1 and
  // no division by zero occurs. For 3 defects with a busiest of 5, t is 0.5 and the colour
  // #cb725d.
  const double t = busiest <= 1 ? 1.0 : static_cast<double>(count - 1) / (busiest - 1);
  const auto mix = [t](int from, int to) { return static_cast<int>(from + (to - from) * t); };
  // Exactly room for "#", six hex digits and the terminating null.
  char colour[8];
  std::snprintf(colour, sizeof(colour), "#%02x%02x%02x", mix(0xfd, 0x99), mix(0xd4, 0x10),
                mix(0x9e, 0x1c));
  return colour;
}

std::string gb(uint64_t zone) {
  return std::to_string(zone) + " GB";
}

}  // namespace

ZoneMap make_zone_map(const Summary& summary, std::optional<uint64_t> capacity_sectors) {
  ZoneMap map;
  // Rounds up, so a last zone that is only partly filled still counts.
  uint64_t zones = capacity_sectors ? (*capacity_sectors + kSectorsPerZone - 1) >> kZoneShift : 0;
  // A defect beyond the given capacity, or a missing capacity, widens the map to the zone of the
  // highest LBA, which keeps the cell index below in range.
  if (summary.highest_lba) zones = std::max(zones, (*summary.highest_lba >> kZoneShift) + 1);
  // At least one zone means at least one cell, which max_element and the column division in
  // zone_map_svg both need.
  map.zones = std::max<uint64_t>(zones, 1);
  // Doubles the zones per cell until the rounded-up number of cells fits the limit.
  while ((map.zones + map.zones_per_cell - 1) / map.zones_per_cell > kMaxMapCells) {
    map.zones_per_cell *= 2;
  }
  map.cells.assign((map.zones + map.zones_per_cell - 1) / map.zones_per_cell, 0);
  // Neighbouring zones add up in one cell: at 4 zones per cell, zones 4 to 7 all go to cell 1.
  for (const ZoneCount& z : summary.zones) map.cells[z.zone / map.zones_per_cell] += z.defects;
  map.busiest = *std::max_element(map.cells.begin(), map.cells.end());
  return map;
}

std::string zone_map_svg(const ZoneMap& map) {
  const uint64_t cells = map.cells.size();
  // A small map gets only as many columns as it has cells, so it has no empty space on the right.
  const uint64_t columns = std::min(cells, kMapColumns);
  const uint64_t rows = (cells + columns - 1) / columns;
  const uint64_t width = kLabelWidth + columns * kCell + 8;
  const uint64_t grid_height = rows * kCell;
  const uint64_t height = grid_height + kLegendHeight;
  std::string svg = "<svg class=\"zone-map\" width=\"" + std::to_string(width) + "\" height=\"" +
                    std::to_string(height) + "\" data-zones=\"" + std::to_string(map.zones) +
                    "\" data-zones-per-cell=\"" + std::to_string(map.zones_per_cell) +
                    "\" role=\"img\">\n";
  for (uint64_t row = 0; row < rows; ++row) {
    // Each label names the first zone of its row, right-aligned 6 pixels before the grid.
    svg += "<text class=\"row-label\" x=\"" + std::to_string(kLabelWidth - 6) + "\" y=\"" +
           std::to_string(row * kCell + kCell - 4) + "\" text-anchor=\"end\">" +
           gb(row * columns * map.zones_per_cell) + "</text>\n";
  }
  for (uint64_t cell = 0; cell < cells; ++cell) {
    const uint64_t first = cell * map.zones_per_cell;
    // The last cell may cover fewer zones than the others: of 10 zones at 4 per cell, cell 2
    // starts at 8 and spans 2, so it reads "zones 8 to 9 (8 GB to 10 GB)".
    const uint64_t span = std::min(map.zones_per_cell, map.zones - first);
    const uint64_t count = map.cells[cell];
    const std::string what = std::to_string(count) + (count == 1 ? " defect" : " defects");
    const std::string where =
        span == 1
            ? "zone " + std::to_string(first) + " (" + gb(first) + " to " + gb(first + 1) + ")"
            : "zones " + std::to_string(first) + " to " + std::to_string(first + span - 1) + " (" +
                  gb(first) + " to " + gb(first + span) + ")";
    // The remainder picks the column and the quotient the row. Cells step by 15 pixels but are
    // drawn 14 wide, which leaves the gap.
    svg += "<rect class=\"zone\" x=\"" + std::to_string(kLabelWidth + cell % columns * kCell) +
           "\" y=\"" + std::to_string(cell / columns * kCell) + "\" width=\"" +
           std::to_string(kCell - kGap) + "\" height=\"" + std::to_string(kCell - kGap) +
           "\" fill=\"" + fill_for(count, map.busiest) + "\" data-zone=\"" + std::to_string(first) +
           "\" data-zones=\"" + std::to_string(span) + "\" data-count=\"" + std::to_string(count) +
           "\"><title>" + where + ": " + what + "</title></rect>\n";
  }
  // The colour scale: empty, then one defect up to the busiest cell.
  const uint64_t y = grid_height + 12;
  // Calls fill_for with t at 0 and at 1, so the gradient's ends cannot drift from the cell
  // colours.
  svg += "<defs><linearGradient id=\"scale\"><stop offset=\"0\" stop-color=\"" + fill_for(1, 2) +
         "\"/><stop offset=\"1\" stop-color=\"" + fill_for(2, 2) + "\"/></linearGradient></defs>\n";
  svg += "<rect x=\"" + std::to_string(kLabelWidth) + "\" y=\"" + std::to_string(y) +
         "\" width=\"14\" height=\"14\" fill=\"" + kEmptyFill + "\"/>\n";
  svg += "<text class=\"legend\" x=\"" + std::to_string(kLabelWidth + 20) + "\" y=\"" +
         std::to_string(y + 11) + "\">0</text>\n";
  svg += "<rect class=\"scale\" x=\"" + std::to_string(kLabelWidth + 44) + "\" y=\"" +
         std::to_string(y) + "\" width=\"200\" height=\"14\" fill=\"url(#scale)\"/>\n";
  svg += "<text class=\"legend\" x=\"" + std::to_string(kLabelWidth + 44) + "\" y=\"" +
         std::to_string(y + 28) + "\">1</text>\n";
  // The label shows at least 1 to match the scale's lower end, while data-busiest keeps the true
  // value, which is 0 for a map without defects.
  svg += "<text class=\"legend\" x=\"" + std::to_string(kLabelWidth + 244) + "\" y=\"" +
         std::to_string(y + 28) + "\" text-anchor=\"end\" data-busiest=\"" +
         std::to_string(map.busiest) + "\">" + std::to_string(std::max<uint64_t>(map.busiest, 1)) +
         "</text>\n";
  svg += "<text class=\"legend\" x=\"" + std::to_string(kLabelWidth + 256) + "\" y=\"" +
         std::to_string(y + 11) + "\">defects per " +
         (map.zones_per_cell == 1 ? std::string("1 GB zone")
                                  : std::to_string(map.zones_per_cell) + " GB cell") +
         "</text>\n";
  return svg + "</svg>\n";
}

}  // namespace qrxreport
