/*
 * Turns the lists of drives and runs that the caller has already read from an archive into the
 * output of the history command, as text for a terminal or as JSON. Nothing here touches the
 * database or can report a failure. The text builders pass paths, serials and notes through the
 * escaping helpers before they join the output, and the JSON builders share one document head and
 * then write their own members and brackets by hand. An optional value that is absent shows as a
 * dash or a phrase in text and as null in JSON, so it stays distinct from zero.
 */
#include "tools/qrxreport/archive/archive_history.h"

#include <cstdio>

#include "tools/qrxreport/render/escape.h"
#include "tools/qrxreport/render/json_parts.h"
#include "tools/qrxreport/render/summary_text.h"

namespace qrxreport {
namespace {

// What a partial run left out stands under its row, below the date.
constexpr const char* kNoteIndent = "          ";

// The history document's head: its command, status and database.
std::string history_head(const std::string& path, int exit_status) {
  // The object is left open after the database member and its comma: the caller has to add at
  // least one member and the closing brace.
  return json_head("history", exit_status) + "  \"database\": " + json_string(path) + ",\n";
}

}  // namespace

std::string drives_text(const std::string& path, const std::vector<DriveHistory>& drives) {
  std::string out = "qrxreport history: " + terminal_text(path) + "\n";
  out += "Drives: " + std::to_string(drives.size()) + "\n";
  for (const DriveHistory& d : drives) {
    out += "  " + drive_text(d.model) + " serial " + drive_text(d.serial) + "\n";
    out += "    " + std::to_string(d.run_count) + (d.run_count == 1 ? " run" : " runs") +
           ", from " + d.first_run_at.value_or("an unknown date") + " to " +
           d.last_run_at.value_or("an unknown date") + "; the last run has " +
           std::to_string(d.last_distinct_defects) + " distinct defects\n";
  }
  return out;
}

std::string runs_text(const std::string& path, const std::string& serial,
                      const std::vector<DriveRuns>& drives) {
  std::string out =
      "qrxreport history: " + terminal_text(path) + ", serial " + drive_text(serial) + "\n";
  // The heading is still printed, so that the answer names the archive and the serial that was
  // looked for.
  if (drives.empty()) return out + "No drive with this serial.\n";
  // A serial is unique only together with its model, so one serial can bring several drives, each
  // with a table of its own.
  for (const DriveRuns& d : drives) {
    out += "Drive " + drive_text(d.model) + " serial " + drive_text(d.serial) + ": " +
           std::to_string(d.runs.size()) + (d.runs.size() == 1 ? " run\n" : " runs\n");
    out += "  Run     Date and time         Records  Distinct   Growth  Files\n";
    for (const RunHistory& r : d.runs) {
      // The columns at their set widths take 59 characters, which leaves 36 of the 95 usable ones
      // for the files' text and the newline. snprintf cuts what goes beyond that, so a wider
      // column or a longer text needs a larger array.
      char line[96];
      // "+0" says that the run has no defect its previous run lacks; "-" says that there is no
      // previous run to compare with.
      const std::string growth = r.growth ? "+" + std::to_string(*r.growth) : "-";
      std::string files =
          r.agree ? "agree"
                  : std::to_string(r.findings) + (r.findings == 1 ? " finding" : " findings");
      // Gives "agree, partial" or "2 findings; partial"; a run that left nothing out gets no
      // suffix.
      if (!r.left_out.empty()) files += r.agree ? ", partial" : "; partial";
      std::snprintf(line, sizeof(line), "  %-6lld  %-19s  %7llu  %8llu  %7s  %s\n",
                    static_cast<long long>(r.run), r.run_at.value_or("unknown").c_str(),
                    static_cast<unsigned long long>(r.records),
                    static_cast<unsigned long long>(r.distinct_defects), growth.c_str(),
                    files.c_str());
      out += line;
      // The notes are appended directly and not through the array above, so their length is not
      // limited.
      for (const std::string& note : r.left_out) out += kNoteIndent + terminal_text(note) + "\n";
    }
  }
  return out;
}

std::string drives_json(const std::string& path, const std::vector<DriveHistory>& drives,
                        int exit_status) {
  std::string out = history_head(path, exit_status) + "  \"drives\": [";
  for (size_t k = 0; k < drives.size(); ++k) {
    const DriveHistory& d = drives[k];
    // The separator goes before an element, so no comma follows the last one.
    out += (k == 0 ? "\n    " : ",\n    ");
    out += "{" + json_drive_members(d.model, d.serial) +
           ", \"run_count\": " + std::to_string(d.run_count) +
           ", \"first_run_at\": " + json_string_or_null(d.first_run_at) +
           ", \"last_run_at\": " + json_string_or_null(d.last_run_at) +
           ", \"last_distinct_defects\": " + std::to_string(d.last_distinct_defects) + "}";
  }
  // An empty list closes on the line that opened it, as "[]"; otherwise the bracket gets its own
  // line.
  return out + (drives.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

std::string runs_json(const std::string& path, const std::string& serial,
                      const std::vector<DriveRuns>& drives, int exit_status) {
  std::string out = history_head(path, exit_status) + "  \"serial\": " + json_string(serial) +
                    ",\n  \"drives\": [";
  for (size_t k = 0; k < drives.size(); ++k) {
    const DriveRuns& d = drives[k];
    out += (k == 0 ? "\n    " : ",\n    ");
    out += "{" + json_drive_members(d.model, d.serial) + ", \"runs\": [";
    for (size_t n = 0; n < d.runs.size(); ++n) {
      const RunHistory& r = d.runs[n];
      out += (n == 0 ? "\n      " : ",\n      ");
      // "complete" is derived from left_out and not stored, so left_out must have been filled in
      // before this runs.
      out += "{\"run\": " + std::to_string(r.run) +
             ", \"run_at\": " + json_string_or_null(r.run_at) +
             ", \"records\": " + std::to_string(r.records) +
             ", \"distinct_defects\": " + std::to_string(r.distinct_defects) +
             ", \"growth\": " + json_number_or_null(r.growth) +
             ", \"agree\": " + (r.agree ? "true" : "false") +
             ", \"findings\": " + std::to_string(r.findings) +
             ", \"complete\": " + json_bool(r.left_out.empty()) +
             ", \"failed_commands\": " + json_number_or_null(r.failed_commands) +
             ", \"left_out\": " + json_strings(r.left_out) +
             ", \"source\": " + json_string(r.source) + ", \"digest\": " + json_string(r.digest) +
             ", \"imported_at\": " + json_string(r.imported_at) + "}";
    }
    out += d.runs.empty() ? "]}" : "\n    ]}";
  }
  return out + (drives.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace qrxreport
