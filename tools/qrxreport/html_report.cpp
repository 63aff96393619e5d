/*
 * Builds the whole report as one HTML page, with its style sheet inside the document. html_report
 * makes the zone map once and hands it to both the caption and the drawing, so the two describe
 * the same grid. The helpers each return a finished fragment, which is appended in page order.
 * Text from the log header and the findings is escaped with html_text where it enters a fragment;
 * numbers and hexadecimal keys go in as they are.
 */
#include "tools/qrxreport/html_report.h"

#include "tools/qrxreport/defect_records.h"
#include "tools/qrxreport/escape.h"
#include "tools/qrxreport/log_formats.h"
#include "tools/qrxreport/step_histogram.h"
#include "tools/qrxreport/summary_text.h"
#include "tools/qrxreport/zone_map.h"

namespace qrxreport {
namespace {

// Copied unchanged into the style element, so the class names must match those in the markup. The
// zone-map, step-histogram and step-bar rules have no markup in this file; they apply to the SVG
// drawings. The pre-wrap rule keeps runs of blanks in a finding, which HTML would otherwise fold
// into one.
constexpr const char* kStyle = R"(
body { font: 14px/1.4 system-ui, sans-serif; margin: 24px; color: #1d2327; background: #fff; }
h1 { font-size: 20px; margin: 0 0 12px; }
h2 { font-size: 16px; margin: 24px 0 8px; }
.status { padding: 8px 12px; border-radius: 4px; display: inline-block; font-weight: 600; }
.status.agree { background: #e3f4e6; color: #135e25; }
.status.disagree { background: #fbe4e4; color: #8a1414; }
table.summary td { padding: 2px 16px 2px 0; vertical-align: top; }
table.summary td:first-child { color: #555; }
.mono, .sorted-list, .findings { font-family: ui-monospace, monospace; }
.zone-map text, .step-histogram text { font: 11px system-ui, sans-serif; fill: #444; }
.zone-map rect.zone:hover { stroke: #000; stroke-width: 1; }
.step-bar { fill: #4a78a8; }
.scroll { overflow-x: auto; }
.sorted-list { columns: 8 9em; font-size: 12px; margin: 0; padding-left: 4em; }
.findings li { white-space: pre-wrap; }
)";

// Both arguments are inserted as HTML, because values may carry span elements. A caller with plain
// text has to escape it first.
std::string row(const std::string& label, const std::string& value) {
  return "<tr><td>" + label + "</td><td>" + value + "</td></tr>\n";
}

// An LBA of 4096 becomes 4096 followed by (0x000000001000) in the fixed-width font.
std::string lba_cell(const std::optional<uint64_t>& lba) {
  if (!lba) return "none";
  return std::to_string(*lba) + " <span class=\"mono\">(0x" + lba_hex(*lba) + ")</span>";
}

std::string summary_table(const Summary& s) {
  std::string html = "<table class=\"summary\">\n";
  html += row("Drive model",
              "<span class=\"mono\" id=\"model\">" + html_text(s.header.model) + "</span>");
  html += row("Drive serial",
              "<span class=\"mono\" id=\"serial\">" + html_text(s.header.serial) + "</span>");
  html += row("Run", run_date_text(s) + " " + run_time_text(s));
  html += row("Records", "<span id=\"records\">" + std::to_string(s.records) + "</span>");
  html += row("Distinct defects", std::to_string(s.distinct));
  html += row("Repeated records", std::to_string(s.repeated));
  // Counts the keys of the sorted list, not the records, so this row can differ from the ones
  // above when the files disagree.
  html += row("Sorted keys", std::to_string(s.sorted.size()));
  html += row("Lowest LBA", lba_cell(s.lowest_lba));
  html += row("Highest LBA", lba_cell(s.highest_lba));
  return html + "</table>\n";
}

// Returns a paragraph that says how far the map reaches and how to read a cell.
std::string map_caption(const ZoneMap& map, std::optional<uint64_t> capacity) {
  std::string reach = capacity ? "the capacity of " + std::to_string(*capacity) + " sectors"
                               : std::string("the highest defect");
  // The division rounds up, so a partly filled last zone still belongs to the capacity. With zones
  // of 4 sectors and a capacity of 10, (10 + 3) / 4 gives 3 zones: a map of 3 stays within the
  // capacity, while a map of 4 must have been stretched by a defect past the end.
  if (capacity && map.zones > (*capacity + kSectorsPerZone - 1) / kSectorsPerZone) {
    reach += " and beyond, to the highest defect";
  }
  std::string text = std::to_string(map.zones) + (map.zones == 1 ? " zone" : " zones") +
                     " of 1 GB (" + std::to_string(kSectorsPerZone) + " sectors), from LBA 0 to " +
                     reach;
  if (map.zones_per_cell > 1) {
    text += "; " + std::to_string(map.zones_per_cell) + " zones to a cell";
  }
  return "<p>" + text + ". Rows of " + std::to_string(kMapColumns) +
         " cells; hover a cell for its count.</p>\n";
}

// Keeps the order busiest_zones returns, for example "zone 3 (12), zone 0 (7)". An empty result is
// reported as no defects.
std::string busiest_list(const Summary& s) {
  const std::vector<ZoneCount> zones = busiest_zones(s, kBusiestZonesListed);
  if (zones.empty()) return "<p>No defects.</p>\n";
  std::string html = "<p>Busiest zones: ";
  for (size_t k = 0; k < zones.size(); ++k) {
    if (k != 0) html += ", ";
    html += "zone " + std::to_string(zones[k].zone) + " (" + std::to_string(zones[k].defects) + ")";
  }
  return html + ".</p>\n";
}

// Without findings it returns nothing, heading included; the status line at the top has already
// said that the files agree.
std::string findings_section(const std::vector<Finding>& findings) {
  if (findings.empty()) return "";
  std::string html = "<h2>Findings</h2>\n<ol class=\"findings\">\n";
  for (const Finding& f : findings) html += "<li>" + html_text(finding_line(f)) + "</li>\n";
  return html + "</ol>\n";
}

// The browser numbers an ordered list from 1, so each number is the key's place in the file.
// Sorting the keys or dropping repeats here would break that.
std::string sorted_list(const Summary& s) {
  std::string html = "<ol class=\"sorted-list\" id=\"sorted\">\n";
  for (uint32_t key : s.sorted) html += "<li>" + key_hex(key) + "</li>\n";
  return html + "</ol>\n";
}

}  // namespace

std::string html_report(const Summary& summary, const std::vector<Finding>& findings,
                        std::optional<uint64_t> capacity_sectors) {
  const ZoneMap map = make_zone_map(summary, capacity_sectors);
  // Escaped once, here, and then used in both the title element and the heading; escaping it again
  // would show the entities as text.
  const std::string title = "Defect log of " + html_text(summary.header.model);
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<title>" + title + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  html += "<h1>" + title + "</h1>\n";
  // The verdict depends on the findings alone. One finding reads "1 finding: the files disagree."
  html += findings.empty()
              ? "<p class=\"status agree\" id=\"status\">All five files agree.</p>\n"
              : "<p class=\"status disagree\" id=\"status\">" + std::to_string(findings.size()) +
                    (findings.size() == 1 ? " finding" : " findings") +
                    ": the files disagree.</p>\n";
  html += summary_table(summary);
  html += "<h2>Defects per zone</h2>\n" + map_caption(map, capacity_sectors);
  // The scroll box lets a wide drawing scroll by itself instead of widening the page.
  html += "<div class=\"scroll\">" + zone_map_svg(map) + "</div>\n" + busiest_list(summary);
  html += "<h2>Step values</h2>\n<p>Records per step value (hexadecimal).</p>\n";
  html += "<div class=\"scroll\">" + step_histogram_svg(summary) + "</div>\n";
  html += findings_section(findings);
  html +=
      "<h2>Sorted list</h2>\n<p>The keys of sorted.bin (LBA bits 31 to 0), in file order.</p>\n";
  html += sorted_list(summary);
  return html + "</body>\n</html>\n";
}

}  // namespace qrxreport
