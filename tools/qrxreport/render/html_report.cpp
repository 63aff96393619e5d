/*
 * Puts the whole report page together as one string, from top to bottom: verdict, what was left
 * out, summary table, zone map, step histogram, findings, sorted keys. The zone map is computed
 * once and feeds both its caption and its drawing, so the two describe the same cells. Text from
 * the drive's header and the run record is escaped here, before it goes to the shared pieces that
 * insert values as they are.
 */
#include "tools/qrxreport/render/html_report.h"

#include "tools/log_formats/log_formats.h"
#include "tools/qrxreport/read/defect_records.h"
#include "tools/qrxreport/render/escape.h"
#include "tools/qrxreport/render/html_parts.h"
#include "tools/qrxreport/render/step_histogram.h"
#include "tools/qrxreport/render/summary_text.h"
#include "tools/qrxreport/render/zone_map.h"

namespace qrxreport {
namespace {

// Model and serial are trimmed first and escaped second, so the trimming sees the original
// characters. The spans carry ids that let a reader of the page find a value without parsing the
// table.
std::string summary_table(const Summary& s) {
  std::string html = "<table class=\"summary\">\n";
  html += html_row("Drive model", "<span class=\"mono\" id=\"model\">" +
                                      html_text(trimmed(s.header.model)) + "</span>");
  html += html_row("Drive serial", "<span class=\"mono\" id=\"serial\">" +
                                       html_text(trimmed(s.header.serial)) + "</span>");
  html += html_row("Run", run_date_time_text(s));
  // A run may have no run record; its row is then missing rather than empty.
  if (s.record) html += html_row("Run record", html_text(run_record_text(*s.record)));
  html += html_row("Records", "<span id=\"records\">" + std::to_string(s.records) + "</span>");
  html += html_row("Distinct defects", std::to_string(s.distinct));
  html += html_row("Repeated records", std::to_string(s.repeated));
  html += html_row("Sorted keys", std::to_string(s.sorted.size()));
  html += html_row("Lowest LBA", lba_cell(s.lowest_lba));
  html += html_row("Highest LBA", lba_cell(s.highest_lba));
  return html + "</table>\n";
}

// Gives a line such as "Busiest zones: zone 145 (3), zone 7 (1)." in the order busiest_zones
// returns them, and a sentence of its own when there are none.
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

// Keeps the order of the keys as loaded and does not sort them again, so the number of a list item
// is the position of the key in the file.
std::string sorted_list(const Summary& s) {
  std::string html = "<ol class=\"sorted-list\" id=\"sorted\">\n";
  for (uint32_t key : s.sorted) html += "<li>" + key_hex(key) + "</li>\n";
  return html + "</ol>\n";
}

}  // namespace

std::string html_report(const Summary& summary, const std::vector<Finding>& findings,
                        std::optional<uint64_t> capacity_sectors) {
  const ZoneMap map = make_zone_map(summary, capacity_sectors);
  const std::string title = "Defect log of " + html_text(trimmed(summary.header.model));
  // A local named left_out would hide the function of that name within its own initialiser, hence
  // the shorter name.
  const LeftOut left = left_out(summary);
  std::string html = html_page_start(title);
  html += html_status(findings, left) + html_left_out("left-out", left);
  html += summary_table(summary);
  html += "<h2>Defects per zone</h2>\n" + map_caption(map, capacity_sectors);
  html += "<div class=\"scroll\">" + zone_map_svg(map) + "</div>\n" + busiest_list(summary);
  html += "<h2>Step values</h2>\n<p>Records per step value (hexadecimal).</p>\n";
  html += "<div class=\"scroll\">" + step_histogram_svg(summary) + "</div>\n";
  html += html_findings_section("Findings", findings);
  html +=
      "<h2>Sorted list</h2>\n<p>The keys of sorted.bin (LBA bits 31 to 0), in file order.</p>\n";
  html += sorted_list(summary);
  return html + html_page_end();
}

}  // namespace qrxreport
