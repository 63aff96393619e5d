/*
 * Builds the comparison page as one string, from its status line down to the findings of both
 * runs. compare_html puts the parts in order and leaves out the map, grown zones and defect lists
 * when the result holds no comparison, which is the case for different drives without --force. The
 * helpers return finished markup with ids in it, so one that does not take its id as a parameter
 * can be used only once in a page.
 */
#include "tools/qrxreport/compare/compare_report.h"

#include "tools/log_formats/log_formats.h"
#include "tools/qrxreport/read/defect_records.h"
#include "tools/qrxreport/read/run_time.h"
#include "tools/qrxreport/render/escape.h"
#include "tools/qrxreport/render/html_parts.h"
#include "tools/qrxreport/render/summary_text.h"
#include "tools/qrxreport/render/zone_map.h"

namespace qrxreport {
namespace {

// Puts its arguments into the row as they are, so text from the files must be escaped by the
// caller before it gets here.
std::string both(const std::string& label, const std::string& before, const std::string& after) {
  return "<tr><td>" + label + "</td><td>" + before + "</td><td>" + after + "</td></tr>\n";
}

std::string runs_table(const CompareResult& r) {
  const Summary& a = r.old_run.summary;
  const Summary& b = r.new_run.summary;
  // Escapes the text as well as styling it, since the directory, model and serial may hold
  // characters that HTML reads as markup.
  const auto mono = [](const std::string& text) {
    return "<span class=\"mono\">" + html_text(text) + "</span>";
  };
  const auto findings = [](const CheckedRun& run) {
    return run.findings.empty() ? std::string("none, all five files agree")
                                : std::to_string(run.findings.size());
  };
  // The id is passed in because the page holds this cell twice, once for each run, and an id must
  // be unique in a page.
  const auto left = [](const char* id, const CheckedRun& run) {
    const LeftOut left_out_of_run = left_out(run.summary);
    return left_out_of_run.complete() ? std::string("nothing, the run is complete")
                                      : html_left_out(id, left_out_of_run);
  };
  std::string html = "<table class=\"summary\" id=\"runs\">\n";
  html += "<tr><td></td><td>OLD</td><td>NEW</td></tr>\n";
  html += both("Directory", mono(a.dir), mono(b.dir));
  html += both("Drive model", mono(trimmed(a.header.model)), mono(trimmed(b.header.model)));
  html += both("Drive serial", mono(trimmed(a.header.serial)), mono(trimmed(b.header.serial)));
  html += both("Run", run_date_time_text(a), run_date_time_text(b));
  html += both("Records", std::to_string(a.records), std::to_string(b.records));
  html += both("Distinct defects", std::to_string(a.distinct), std::to_string(b.distinct));
  html += both("Findings", findings(r.old_run), findings(r.new_run));
  html += both("Left out", left("old-left-out", r.old_run), left("new-left-out", r.new_run));
  return html + "</table>\n";
}

std::string defect_list(const std::string& id, const std::vector<uint64_t>& lbas) {
  // An empty list keeps its id, so whatever looks the element up finds it either way.
  if (lbas.empty()) return "<p id=\"" + id + "\">None.</p>\n";
  std::string html = "<ol class=\"defect-list\" id=\"" + id + "\">\n";
  for (uint64_t lba : lbas) {
    html += "<li>" + std::to_string(lba) + " (0x" + lba_hex(lba) + ")</li>\n";
  }
  return html + "</ol>\n";
}

std::string grown_table(const std::vector<GrownZone>& zones) {
  if (zones.empty()) return "<p id=\"grown-zones\">No zone grew.</p>\n";
  std::string html = "<table class=\"summary\" id=\"grown-zones\">\n";
  html += "<tr><td>Zone</td><td>OLD</td><td>NEW</td><td>Growth</td></tr>\n";
  for (const GrownZone& z : zones) {
    // Zone 3 with 2 defects in OLD and 5 in NEW reads "3 (3 GB to 4 GB)", 2, 5, +3.
    html += "<tr><td>" + std::to_string(z.zone) + " (" + std::to_string(z.zone) + " GB to " +
            std::to_string(z.zone + 1) + " GB)</td><td>" + std::to_string(z.old_defects) +
            "</td><td>" + std::to_string(z.new_defects) + "</td><td>+" +
            std::to_string(z.growth()) + "</td></tr>\n";
  }
  return html + "</table>\n";
}

std::string status_line(const CompareResult& r) {
  // A missing comparison must be ruled out first, as the count below is read from it.
  if (!r.comparison) {
    return "<p class=\"status disagree\" id=\"status\">Not compared: the runs are of different "
           "drives.</p>\n";
  }
  const size_t added = r.comparison->added.size();
  if (added == 0) {
    return "<p class=\"status agree\" id=\"status\">No new defects since the old run.</p>\n";
  }
  return "<p class=\"status disagree\" id=\"status\">" + std::to_string(added) +
         (added == 1 ? " new defect" : " new defects") + " since the old run.</p>\n";
}

}  // namespace

std::string compare_html(const CompareResult& r, std::optional<uint64_t> capacity_sectors) {
  const Summary& after = r.new_run.summary;
  std::string html = html_page_start("Defect log of " + html_text(trimmed(after.header.model)) +
                                     ": two runs compared");
  html += status_line(r);
  // forced is set only when the drives differ, so --force on runs of one drive adds no note.
  if (r.forced) html += "<p>The runs are of different drives; compared because of --force.</p>\n";
  html += runs_table(r);
  if (r.comparison) {
    const Comparison& c = *r.comparison;
    html += "<p>Time between the runs: <span id=\"between\">" +
            between_runs_text(c.seconds_between) + "</span>. " + std::to_string(c.added.size()) +
            " new, " + std::to_string(c.gone.size()) + " gone, " + std::to_string(c.unchanged) +
            " unchanged.</p>\n";
    // The map is made from NEW alone; defects that are gone have no mark on it and are found in
    // their list below.
    ZoneMap map = make_zone_map(after, capacity_sectors);
    // Must come before zone_map_svg, which draws the new defects from these marks.
    mark_added(&map, c.added);
    html += "<h2>Defects per zone in NEW</h2>\n" + map_caption(map, capacity_sectors);
    html +=
        "<p>Blue cells hold defects new since OLD; amber to red cells hold only defects that "
        "OLD had too.</p>\n";
    html += "<div class=\"scroll\">" + zone_map_svg(map) + "</div>\n";
    html += "<h2>Grown zones</h2>\n" + grown_table(c.grown_zones);
    html += "<h2>New defects</h2>\n" + defect_list("new-defects", c.added);
    html += "<h2>Gone defects</h2>\n" + defect_list("gone-defects", c.gone);
  }
  // Outside the comparison block, so the findings of both runs show even when the runs were not
  // compared.
  html += html_findings_section("Findings in OLD", r.old_run.findings);
  html += html_findings_section("Findings in NEW", r.new_run.findings);
  return html + html_page_end();
}

}  // namespace qrxreport
