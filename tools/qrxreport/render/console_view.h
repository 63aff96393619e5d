// The summary and the zone map for a text console of 80 columns: what `qrxreport --tty` draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/qrxreport/check/findings.h"
#include "tools/qrxreport/check/summary.h"

namespace qrxreport {

constexpr size_t kConsoleColumns = 80;
// Map rows at most, so that the whole view and a line after it fit on a 25-line screen.
constexpr uint64_t kConsoleMapRows = 12;
// Lines under the files' line at most, findings first, then what a partial run left out; the
// plain report lists them all.
constexpr size_t kConsoleDetails = 3;

// What a character means, for the colour a terminal gives it.
enum class Shade {
  kPlain,
  kAgree,        // "all five files agree"
  kPartial,      // the files agree, but the run left something out
  kFindings,     // the findings line
  kFewDefects,   // a map cell with up to half of the busiest cell's defects
  kManyDefects,  // a map cell with more
};

// One line of the view: its text (printable ASCII, at most 80 columns) and a shade per character.
struct ViewLine {
  std::string text;
  std::vector<Shade> shades;
};

// Every character of the view carries its meaning in the text itself (a digit per cell), so the
// view reads the same without colours.
std::vector<ViewLine> console_view(const Summary& summary, const std::vector<Finding>& findings,
                                   std::optional<uint64_t> capacity_sectors);

}  // namespace qrxreport
