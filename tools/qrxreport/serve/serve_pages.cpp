/*
 * Turns rows already read from the archive into finished HTML strings; nothing here opens the
 * database or a socket. Each page function starts with html_page_start, appends its sections in
 * reading order and closes with html_page_end, while the helpers in the unnamed namespace supply
 * cells, links, the pager, the chart and the map. Text from a drive, a file or the request is
 * escaped where it is inserted, because html_row and the plain concatenations take markup as it
 * is. The two paged lists use page_range for their rows and pager for their links, so both calls
 * need the same page and total.
 */
#include "tools/qrxreport/serve/serve_pages.h"

#include <algorithm>
#include <cctype>

#include "tools/log_formats/log_formats.h"
#include "tools/qrxreport/archive/archive_compare.h"
#include "tools/qrxreport/compare/compare.h"
#include "tools/qrxreport/read/sorted_txt.h"
#include "tools/qrxreport/render/escape.h"
#include "tools/qrxreport/render/html_parts.h"
#include "tools/qrxreport/render/zone_map.h"

namespace qrxreport {
namespace {

// The growth chart: width and height of its plot in pixels, and its margin for the axis labels.
constexpr int kChartWidth = 640;
constexpr int kChartHeight = 200;
constexpr int kChartMargin = 40;

// Trims first and escapes last. The result is HTML, so passing it through html_text again would
// show the entities themselves.
std::string shown(const std::string& drive_text) {
  return html_text(trimmed(drive_text));
}

// std::tolower is undefined for negative values other than EOF, so each byte goes through unsigned
// char first; a plain char above 0x7F may be negative.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A missing growth shows as "-" and a growth of zero as "+0", so the two stay apart. The value is
// unsigned, so the plus sign always fits.
std::string growth_cell(const std::optional<uint64_t>& growth) {
  return growth ? "+" + std::to_string(*growth) : "-";
}

// The agree flag decides; the number of findings is looked at only when the flag is false.
std::string files_cell(const RunHistory& r) {
  if (r.agree) return "agree";
  return std::to_string(r.findings) + (r.findings == 1 ? " finding" : " findings");
}

// Links to the pages before and after `page` of `total` rows; `base` ends in '?' or '&'.
std::string pager(const std::string& base, size_t page, size_t total) {
  // Rounds up, so 51 rows make (51 + 49) / 50 = 2 pages. An empty list still counts as one page,
  // which gives "Page 1 of 1" and no links.
  const size_t pages = std::max<size_t>(1, (total + kRowsPerPage - 1) / kRowsPerPage);
  std::string html =
      "<p class=\"pager\">Page " + std::to_string(page) + " of " + std::to_string(pages);
  if (page > 1) {
    html += " <a id=\"previous\" href=\"" + base + "page=" + std::to_string(page - 1) +
            "\">previous</a>";
  }
  if (page < pages) {
    html += " <a id=\"next\" href=\"" + base + "page=" + std::to_string(page + 1) + "\">next</a>";
  }
  return html + "</p>\n";
}

// The rows of page `page`: [first, last).
std::pair<size_t, size_t> page_range(size_t page, size_t total) {
  // Both ends are clamped to the total, so a page past the end gives an empty range instead of
  // indexes outside the list: of 120 rows, page 3 is [100, 120) and page 4 is [120, 120). Pages
  // count from 1.
  const size_t first = std::min(total, (page - 1) * kRowsPerPage);
  return {first, std::min(total, first + kRowsPerPage)};
}

std::string map_section(const ZoneMap& map) {
  return map_caption(map, std::nullopt) + "<div class=\"scroll\">" + zone_map_svg(map) + "</div>\n";
}

// Distinct defects of each run in time order as a line, one point a run.
std::string growth_chart(const std::vector<RunHistory>& runs) {
  // Starts at 1 rather than 0 because every y below is divided by it; a drive whose runs all have
  // no defects then gets a flat line at the bottom.
  uint64_t most = 1;
  for (const RunHistory& r : runs) most = std::max(most, r.distinct_defects);
  const int width = kChartWidth + 2 * kChartMargin;
  const int height = kChartHeight + 2 * kChartMargin;
  std::string svg = "<svg id=\"growth\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">\n";
  svg += "<text x=\"4\" y=\"" + std::to_string(kChartMargin) + "\">" + std::to_string(most) +
         "</text><text x=\"4\" y=\"" + std::to_string(kChartMargin + kChartHeight) +
         "\">0</text>\n";
  // Collects the coordinates that the circles use, so that the line runs exactly through the
  // marks.
  std::string points;
  for (size_t k = 0; k < runs.size(); ++k) {
    // The runs are spread evenly by their position in the list, not by their dates: three runs
    // land at x = 40, 360 and 680. A single run is put in the middle, at 360, since dividing by
    // size - 1 would divide by zero.
    const double x =
        kChartMargin +
        (runs.size() == 1 ? kChartWidth / 2.0 : kChartWidth * double(k) / double(runs.size() - 1));
    // SVG counts y downwards, so the share is subtracted from 1. With a highest count of 10, a run
    // of 5 defects lies at 40 + 200 * 0.5 = 140 and a run of 10 at the top, 40.
    const double y =
        kChartMargin + kChartHeight * (1.0 - double(runs[k].distinct_defects) / double(most));
    const std::string at = std::to_string(int(x)) + "," + std::to_string(int(y));
    points += at + " ";
    svg += "<circle class=\"run\" cx=\"" + std::to_string(int(x)) + "\" cy=\"" +
           std::to_string(int(y)) + "\" r=\"3\"><title>run " + std::to_string(runs[k].run) + ": " +
           std::to_string(runs[k].distinct_defects) + " defects</title></circle>\n";
  }
  svg += "<polyline fill=\"none\" stroke=\"#8a1414\" points=\"" + points + "\"/>\n";
  return svg + "</svg>\n";
}

// The order of the tests matters: findings outrank a partial run, and full agreement is claimed
// only when there are neither findings nor left-out notes.
std::string verdict(const ArchivedRun& run) {
  if (!run.findings.empty()) {
    const size_t n = run.findings.size();
    return "<p class=\"status disagree\" id=\"status\">" + std::to_string(n) +
           (n == 1 ? " finding" : " findings") + ": the files disagree.</p>\n";
  }
  if (!run.left_out.empty()) {
    return "<p class=\"status partial\" id=\"status\">The files agree, but the run is "
           "partial.</p>\n";
  }
  return "<p class=\"status agree\" id=\"status\">All five files agree.</p>\n";
}

std::string run_link(const RunHistory& r) {
  return "<a href=\"/run/" + std::to_string(r.run) + "\">" + std::to_string(r.run) + "</a>";
}

// Carries the ids "model" and "serial", so a page may use it only once for them to stay unique.
// The result is markup and can stand inside a link.
std::string drive_heading(const std::string& model, const std::string& serial) {
  return "<span class=\"mono\" id=\"model\">" + shown(model) +
         "</span> serial <span class=\"mono\" id=\"serial\">" + shown(serial) + "</span>";
}

}  // namespace

// Works on bytes, not characters, so a UTF-8 letter becomes several escapes. The loop variable is
// unsigned to keep c >> 4 within 0 to 15 for bytes above 0x7F; a space, 0x20, gives digits 2 and 0
// and so "%20".
std::string url_encoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string drives_page(const std::vector<DriveRow>& drives, const std::string& search,
                        size_t page) {
  // Points into the caller's list instead of copying rows; the pointers are used only within this
  // call.
  std::vector<const DriveRow*> matching;
  const std::string wanted = lower(search);
  for (const DriveRow& d : drives) {
    // An empty search keeps every drive. Otherwise both sides are in lower case and a match
    // anywhere in the model or the serial is enough.
    if (wanted.empty() || lower(d.model).find(wanted) != std::string::npos ||
        lower(d.serial).find(wanted) != std::string::npos) {
      matching.push_back(&d);
    }
  }
  std::string html = html_page_start("Drives");
  html += "<form method=\"get\" action=\"/\"><input name=\"q\" id=\"search\" value=\"" +
          html_text(search) +
          "\" placeholder=\"model or serial\"> <button>Search</button></form>\n";
  // Counts all matches, not just the rows on this page.
  html += "<p id=\"count\">" + std::to_string(matching.size()) +
          (matching.size() == 1 ? " drive" : " drives") + "</p>\n";
  html +=
      "<table class=\"summary\" id=\"drives\">\n<tr><th>Model</th><th>Serial</th><th>Runs</th>"
      "<th>Last run</th><th>Defects</th><th>Growth</th></tr>\n";
  const auto [first, last] = page_range(page, matching.size());
  for (size_t k = first; k < last; ++k) {
    const DriveRow& d = *matching[k];
    const std::string link = "<a href=\"/drive/" + std::to_string(d.id) + "\">";
    html += "<tr><td class=\"mono\">" + link + shown(d.model) + "</a></td><td class=\"mono\">" +
            link + shown(d.serial) + "</a></td><td>" + std::to_string(d.run_count) + "</td><td>" +
            html_text(d.last_run_at.value_or("unknown")) + "</td><td>" +
            std::to_string(d.last_distinct_defects) + "</td><td>" + growth_cell(d.last_growth) +
            "</td></tr>\n";
  }
  // The search travels along in the links, or the next page would fall back to the full list. It
  // is URL-encoded for the query, and the ampersand is written as an entity because pager copies
  // its base into the href unchanged.
  html += "</table>\n" + pager("/?q=" + url_encoded(search) + "&amp;", page, matching.size());
  return html + html_page_end();
}

std::string drive_page(int64_t drive_id, const DriveRuns& drive, const ArchivedRun& latest,
                       size_t page) {
  // The model and serial are escaped before they go into the title.
  std::string html = html_page_start("Drive " + shown(drive.model) + " " + shown(drive.serial));
  html += "<p>" + drive_heading(drive.model, drive.serial) + ": " +
          std::to_string(drive.runs.size()) + (drive.runs.size() == 1 ? " run" : " runs") +
          ". <a href=\"/\">All drives</a></p>\n";
  // The chart takes all the runs; only the table below is split into pages.
  html += "<h2>Defects over time</h2>\n" + growth_chart(drive.runs);
  html +=
      "<h2>Runs</h2>\n<table class=\"summary\" id=\"runs\">\n<tr><th>Run</th><th>Date and "
      "time</th><th>Records</th><th>Distinct</th><th>Growth</th><th>Files</th><th></th></tr>\n";
  const auto [first, last] = page_range(page, drive.runs.size());
  for (size_t k = first; k < last; ++k) {
    const RunHistory& r = drive.runs[k];
    // k indexes the whole list, not the page, so the first row of page 2 (k = 50) still links to
    // the run before it, k = 49. Only the very first run has nothing to compare with.
    const std::string compare =
        k == 0 ? std::string()
               : "<a href=\"/compare/" + std::to_string(drive.runs[k - 1].run) + "/" +
                     std::to_string(r.run) + "\">compare with the run before</a>";
    html += "<tr><td>" + run_link(r) + "</td><td>" + html_text(r.run_at.value_or("unknown")) +
            "</td><td>" + std::to_string(r.records) + "</td><td>" +
            std::to_string(r.distinct_defects) + "</td><td>" + growth_cell(r.growth) + "</td><td>" +
            files_cell(r) + "</td><td>" + compare + "</td></tr>\n";
  }
  html += "</table>\n" + pager("/drive/" + std::to_string(drive_id) + "?", page, drive.runs.size());
  // Drawn from `latest`, which the caller passes separately, so the map stays the same whichever
  // page of runs is shown.
  html += "<h2>Defects per zone in the latest run</h2>\n" +
          map_section(make_zone_map(summary_of_stored(latest, ""), std::nullopt));
  return html + html_page_end();
}

// Takes its figures from two places: growth and the run number come from the history row, the rest
// from the archived run itself.
std::string run_page(const StoredRun& stored) {
  const ArchivedRun& run = stored.run;
  const RunHistory& r = stored.history;
  std::string html = html_page_start("Run " + std::to_string(r.run) + " of " + shown(run.model));
  html += verdict(run);
  html += "<table class=\"summary\">\n";
  html += html_row("Drive", "<a href=\"/drive/" + std::to_string(stored.drive_id) + "\">" +
                                drive_heading(run.model, run.serial) + "</a>");
  html += html_row("Run", html_text(run.run_at.value_or("unknown")));
  html += html_row("Records", "<span id=\"records\">" + std::to_string(run.records) + "</span>");
  // The count is the length of the stored LBA list, unlike the records above, which are a stored
  // number.
  html += html_row("Distinct defects", std::to_string(run.lbas.size()));
  html += html_row("Growth", growth_cell(r.growth));
  html += html_row("Sorted keys", std::to_string(run.sorted_keys));
  // The row is left out when no number was stored, so a missing value is not mistaken for zero.
  if (run.failed_commands) {
    html += html_row("Failed drive commands", std::to_string(*run.failed_commands));
  }
  html += html_row("Digest", "<span class=\"mono\">" + html_text(run.digest) + "</span>");
  html += html_row("From", "<span class=\"mono\">" + html_text(run.source) + "</span>");
  html += "</table>\n";
  // The headings of this list and of the findings below appear only when there is something to
  // list.
  if (!run.left_out.empty()) {
    html += "<h2>Left out</h2>\n<ul id=\"left-out\">\n";
    for (const std::string& note : run.left_out) html += "<li>" + html_text(note) + "</li>\n";
    html += "</ul>\n";
  }
  if (!run.findings.empty()) {
    html += "<h2>Findings</h2>\n<ol class=\"findings\" id=\"findings\">\n";
    for (const StoredFinding& f : run.findings) html += "<li>" + html_text(f.line) + "</li>\n";
    html += "</ol>\n";
  }
  html += "<h2>Defects per zone</h2>\n" +
          map_section(make_zone_map(summary_of_stored(run, ""), std::nullopt));
  return html + html_page_end();
}

// The order of the arguments decides what counts as new and what as gone; swapping them turns the
// result around. The drive's name and link come from the new run, so both runs are expected to
// belong to one drive.
std::string compare_page(const StoredRun& old_run, const StoredRun& new_run) {
  const Summary before = summary_of_stored(old_run.run, "");
  const Summary after = summary_of_stored(new_run.run, "");
  const Comparison c = compare_runs(before, after);
  std::string html =
      html_page_start("Runs " + std::to_string(old_run.history.run) + " and " +
                      std::to_string(new_run.history.run) + " of " + shown(new_run.run.model));
  // Only added defects decide the verdict. Defects that are gone are listed in the table but do
  // not change the status.
  const size_t added = c.added.size();
  html += added == 0
              ? "<p class=\"status agree\" id=\"status\">No new defects since the old "
                "run.</p>\n"
              : "<p class=\"status disagree\" id=\"status\">" + std::to_string(added) +
                    (added == 1 ? " new defect" : " new defects") + " since the old run.</p>\n";
  html += "<table class=\"summary\">\n";
  html += html_row("Drive", "<a href=\"/drive/" + std::to_string(new_run.drive_id) + "\">" +
                                drive_heading(new_run.run.model, new_run.run.serial) + "</a>");
  html += html_row("Old run", "<a href=\"/run/" + std::to_string(old_run.history.run) + "\">" +
                                  html_text(old_run.run.run_at.value_or("unknown")) + "</a>");
  html += html_row("New run", "<a href=\"/run/" + std::to_string(new_run.history.run) + "\">" +
                                  html_text(new_run.run.run_at.value_or("unknown")) + "</a>");
  html += html_row("New defects", "<span id=\"added\">" + std::to_string(added) + "</span>");
  html += html_row("Gone defects", std::to_string(c.gone.size()));
  html += html_row("Unchanged", std::to_string(c.unchanged));
  html += "</table>\n<h2>Grown zones</h2>\n<ul id=\"grown\">\n";
  for (const GrownZone& z : c.grown_zones) {
    html += "<li>zone " + std::to_string(z.zone) + ": " + std::to_string(z.old_defects) + " -> " +
            std::to_string(z.new_defects) + " (+" + std::to_string(z.growth()) + ")</li>\n";
  }
  html += "</ul>\n<h2>Defects per zone in the new run, new ones in blue</h2>\n";
  // The new defects must be marked before map_section turns the map into text, otherwise they
  // would not show in the drawing.
  ZoneMap map = make_zone_map(after, std::nullopt);
  mark_added(&map, c.added);
  return html + map_section(map) + html_page_end();
}

// The reason is escaped because it becomes part of the title's markup.
std::string error_page(int status, const std::string& reason) {
  return html_page_start(std::to_string(status) + " " + html_text(reason)) +
         "<p><a href=\"/\">All drives</a></p>\n" + html_page_end();
}

}  // namespace qrxreport
