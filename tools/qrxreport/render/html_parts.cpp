/*
 * Builds pieces of HTML, each returned as a string for the caller to append in page order. The
 * page start leaves the body open and the page end closes it, so the two go around everything
 * else. Titles, labels, cell values, headings and ids are inserted as they are and must be HTML
 * already, while notes, failed commands and findings are escaped here. The status line is there
 * for every verdict; the left-out list and the findings section return an empty string when they
 * have nothing to show.
 */
#include "tools/qrxreport/render/html_parts.h"

#include "tools/log_formats/log_formats.h"
#include "tools/qrxreport/read/defect_records.h"
#include "tools/qrxreport/render/escape.h"

namespace qrxreport {
namespace {

// The selectors tie this to class names written as literals in the markup, such as status agree,
// summary and step-bar; renaming a class in one place drops its style without an error.
constexpr const char* kStyle = R"(
body { font: 14px/1.4 system-ui, sans-serif; margin: 24px; color: #1d2327; background: #fff; }
h1 { font-size: 20px; margin: 0 0 12px; }
h2 { font-size: 16px; margin: 24px 0 8px; }
.status { padding: 8px 12px; border-radius: 4px; display: inline-block; font-weight: 600; }
.status.agree { background: #e3f4e6; color: #135e25; }
.status.disagree { background: #fbe4e4; color: #8a1414; }
.status.partial { background: #fdf3d8; color: #6b4d00; }
table.summary td { padding: 2px 16px 2px 0; vertical-align: top; }
table.summary td:first-child { color: #555; }
.mono, .sorted-list, .findings { font-family: ui-monospace, monospace; }
.zone-map text, .step-histogram text { font: 11px system-ui, sans-serif; fill: #444; }
.zone-map rect.zone:hover { stroke: #000; stroke-width: 1; }
.step-bar { fill: #4a78a8; }
.scroll { overflow-x: auto; }
.sorted-list { columns: 8 9em; font-size: 12px; margin: 0; padding-left: 4em; }
.findings li { white-space: pre-wrap; }
.defect-list { columns: 4 16em; font-family: ui-monospace, monospace; font-size: 12px; }
)";

}  // namespace

// The title lands both in the title element and in the h1, unescaped, so a caller escapes it once
// beforehand.
std::string html_page_start(const std::string& title) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<title>" + title + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  return html + "<h1>" + title + "</h1>\n";
}

std::string html_page_end() {
  return "</body>\n</html>\n";
}

// Both cells may hold markup, such as a span with an id, which is why nothing is escaped here;
// plain text has to be escaped by the caller.
std::string html_row(const std::string& label, const std::string& value) {
  return "<tr><td>" + label + "</td><td>" + value + "</td></tr>\n";
}

std::string lba_cell(const std::optional<uint64_t>& lba) {
  if (!lba) return "none";
  return std::to_string(*lba) + " <span class=\"mono\">(0x" + lba_hex(*lba) + ")</span>";
}

std::string map_caption(const ZoneMap& map, std::optional<uint64_t> capacity) {
  std::string reach = capacity ? "the capacity of " + std::to_string(*capacity) + " sectors"
                               : std::string("the highest defect");
  // The division rounds up, so a partly used last zone counts as the drive's own. With zones of
  // 2097152 sectors, a capacity of 2097153 gives 2 zones; a map of 3 then reaches past the
  // capacity, and the caption says so.
  if (capacity &&
      map.zones > (*capacity + log_format::kSectorsPerZone - 1) / log_format::kSectorsPerZone) {
    reach += " and beyond, to the highest defect";
  }
  std::string text = std::to_string(map.zones) + (map.zones == 1 ? " zone" : " zones") +
                     " of 1 GB (" + std::to_string(log_format::kSectorsPerZone) +
                     " sectors), from LBA 0 to " + reach;
  if (map.zones_per_cell > 1) {
    text += "; " + std::to_string(map.zones_per_cell) + " zones to a cell";
  }
  return "<p>" + text + ". Rows of " + std::to_string(kMapColumns) +
         " cells; hover a cell for its count.</p>\n";
}

std::string html_status(const std::vector<Finding>& findings, const LeftOut& left_out) {
  switch (verdict_of(findings, left_out)) {
    case Verdict::kFindings:
      return "<p class=\"status disagree\" id=\"status\">" + std::to_string(findings.size()) +
             (findings.size() == 1 ? " finding" : " findings") + ": the files disagree.</p>\n";
    case Verdict::kPartial:
      return "<p class=\"status partial\" id=\"status\">The five files agree, but the run is "
             "partial.</p>\n";
    case Verdict::kComplete:
      break;
  }
  // Reached for a complete run without findings; the break above leads here, so the function
  // returns a string on each path.
  return "<p class=\"status agree\" id=\"status\">All five files agree.</p>\n";
}

std::string html_left_out(const std::string& id, const LeftOut& left_out) {
  if (left_out.complete()) return "";
  std::string html = "<ul class=\"left-out\" id=\"" + id + "\">\n";
  for (const std::string& note : left_out_notes(left_out)) {
    html += "<li>" + html_text(note) + "</li>\n";
  }
  // The failed commands form a list nested inside one item of the outer list, so that item stays
  // open until the inner list is closed. The test is on the total, not on the lines listed.
  if (left_out.failed.total > 0) {
    html += "<li>Failed drive commands, from the run record:\n<ul class=\"mono\">\n";
    for (const std::string& line : failed_command_lines(left_out.failed)) {
      html += "<li>" + html_text(line) + "</li>\n";
    }
    html += "</ul></li>\n";
  }
  return html + "</ul>\n";
}

std::string html_findings_section(const std::string& heading,
                                  const std::vector<Finding>& findings) {
  if (findings.empty()) return "";
  std::string html = "<h2>" + heading + "</h2>\n<ol class=\"findings\">\n";
  for (const Finding& f : findings) html += "<li>" + html_text(finding_line(f)) + "</li>\n";
  return html + "</ol>\n";
}

}  // namespace qrxreport
