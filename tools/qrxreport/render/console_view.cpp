/*
 * Lays out a run's summary as shaded lines for a console of fixed width: identity, counts and
 * verdict, then a few details, then the map of defects by zone with its key and the busiest zones.
 * Text goes through a small line collector that cuts what is too long; the map's rows are instead
 * built up one cell at a time. Digit and shade of a cell both come from its level against the
 * busiest cell, so the two agree.
 */
#include "tools/qrxreport/render/console_view.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "tools/log_formats/log_formats.h"
#include "tools/qrxreport/render/escape.h"
#include "tools/qrxreport/render/summary_text.h"
#include "tools/qrxreport/render/zone_map.h"

namespace qrxreport {
namespace {

constexpr char kEmptyCell = '.';
// The number's width in the row label is derived from this, less the four characters of " GB ".
constexpr size_t kRowLabelColumns = 10;  // "  1984 GB "
constexpr std::string_view kCut = "...";

// Collects the lines, keeping one shade for each character of text; both ways of adding keep the
// two lengths equal.
class View {
 public:
  void line(const std::string& text, Shade shade = Shade::kPlain) {
    std::string shown = text;
    if (shown.size() > kConsoleColumns) {
      // Room is left for the dots, so a cut line is exactly kConsoleColumns long.
      shown.resize(kConsoleColumns - kCut.size());
      shown += kCut;
    }
    lines_.push_back({shown, std::vector<Shade>(shown.size(), shade)});
  }
  // Appends to the last line: text that fits, each character with its own shade.
  void append(char c, Shade shade) {
    // Needs a line to exist already, and does not cut: the caller keeps the row within the width.
    lines_.back().text += c;
    lines_.back().shades.push_back(shade);
  }
  // Moves the lines out, so this is the last call on the object.
  std::vector<ViewLine> take() { return std::move(lines_); }

 private:
  std::vector<ViewLine> lines_;
};

// Zero has a glyph of its own, so a digit in the map means at least one defect.
char cell_glyph(uint64_t count, uint64_t busiest) {
  if (count == 0) return kEmptyCell;
  return static_cast<char>('0' + cell_level(count, busiest));
}

// What the digits mean: the counts themselves, or ninths of the busiest cell with what a 1 may
// stand for.
std::string key_text(uint64_t busiest) {
  if (levels_are_counts(busiest)) {
    return "Key: . none, 1 to 9 defects; busiest cell " + std::to_string(busiest);
  }
  // The most defects a cell of level 1 can hold; when that is 1, the range is left out of the
  // text.
  const uint64_t ones = level_ceiling(1, busiest);
  return "Key: . none, 1 to 9 ninths of the busiest cell's " + std::to_string(busiest) +
         " defects; 1 is 1" + (ones > 1 ? " to " + std::to_string(ones) : std::string());
}

// The files' line: the verdict, then the sorted keys, which the run line has no room for.
std::string files_line(Verdict verdict, const std::vector<Finding>& findings, size_t sorted) {
  const std::string keys = " Sorted keys " + std::to_string(sorted) + ".";
  switch (verdict) {
    case Verdict::kFindings:
      return "Findings: " + std::to_string(findings.size()) + " (qrxreport without --tty lists " +
             (findings.size() == 1 ? "it)." : "them all).") + keys;
    case Verdict::kPartial:
      return "Files: the five agree, but the run is partial." + keys;
    // A complete run leaves the switch for the return after it.
    case Verdict::kComplete:
      break;
  }
  return "Files: all five agree." + keys;
}

Shade cell_shade(uint64_t count, uint64_t busiest) {
  if (count == 0) return Shade::kPlain;
  // As on the page: the cell's level between the first and the busiest cell's.
  const uint64_t level = cell_level(count, busiest);
  const uint64_t top = cell_level(busiest, busiest);
  // The upper half of the levels counts as many: with a top of 9, level 5 gives 8 >= 8 and is
  // many, level 4 gives 6 and is few. When the top level is 1 there is nothing to grade, and the
  // cell counts as many.
  return top <= 1 || 2 * (level - 1) >= top - 1 ? Shade::kManyDefects : Shade::kFewDefects;
}

}  // namespace

std::vector<ViewLine> console_view(const Summary& summary, const std::vector<Finding>& findings,
                                   std::optional<uint64_t> capacity_sectors) {
  View view;
  view.line("qrxreport: " + terminal_text(summary.dir));
  view.line("Drive " + drive_text(summary.header.model) + " serial " +
            drive_text(summary.header.serial));
  view.line("Run " + run_date_time_text(summary) + "  Records " + std::to_string(summary.records) +
            "  Distinct " + std::to_string(summary.distinct) + "  Repeated " +
            std::to_string(summary.repeated));
  // Worked out once, as both the verdict and the notes below depend on it.
  const LeftOut left = left_out(summary);
  const Verdict verdict = verdict_of(findings, left);
  view.line(files_line(verdict, findings, summary.sorted.size()),
            verdict == Verdict::kComplete  ? Shade::kAgree
            : verdict == Verdict::kPartial ? Shade::kPartial
                                           : Shade::kFindings);
  // The findings first, then what a partial run left out, as many as there is room for.
  std::vector<std::string> details;
  for (const Finding& f : findings) details.push_back(finding_line(f));
  for (const std::string& note : left_out_notes(left)) details.push_back(note);
  // Findings were added first, so when room runs out the notes are dropped before them.
  for (size_t k = 0; k < details.size() && k < kConsoleDetails; ++k) {
    view.line("  " + terminal_text(details[k]));
  }
  view.line("");

  // The product is the number of cells the console has room for, handed over as the limit for the
  // map.
  const ZoneMap map = make_zone_map(summary, capacity_sectors, kConsoleMapRows * kMapColumns);
  view.line("Defects per " + cell_unit_text(map) + ", " + std::to_string(map.zones) +
            (map.zones == 1 ? " zone" : " zones") + " of 1 GB from LBA 0:");
  for (uint64_t cell = 0; cell < map.cells.size(); ++cell) {
    // Each row opens with a new line holding its label. The cells are appended to the last line,
    // so nothing else may add a line inside this loop.
    if (cell % kMapColumns == 0) {
      char label[24];
      // The label gives the first zone of the row, which is also its offset in GB as a zone is 1
      // GB.
      std::snprintf(label, sizeof(label), "%*llu GB ", static_cast<int>(kRowLabelColumns - 4),
                    static_cast<unsigned long long>(cell * map.zones_per_cell));
      view.line(label);
    }
    view.append(cell_glyph(map.cells[cell], map.busiest), cell_shade(map.cells[cell], map.busiest));
  }
  view.line(key_text(map.busiest));
  // Built as one string and added at the end, so a long list is cut like other lines.
  std::string busiest = "Busiest zones:";
  const std::vector<ZoneCount> zones = busiest_zones(summary, kBusiestZonesListed);
  if (zones.empty()) busiest += " none";
  for (const ZoneCount& z : zones) {
    busiest += " " + std::to_string(z.zone) + " (" + std::to_string(z.defects) + ")";
  }
  view.line(busiest);
  return view.take();
}

}  // namespace qrxreport
