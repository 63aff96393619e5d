/*
 * Reads the history of drives and their runs from an SQLite archive and writes it as text or JSON.
 * list_drives() and list_runs() open the file, check it as an archive and fill plain structs; the
 * text and JSON functions work from those structs alone and never touch the database. A listing
 * that returns false may have filled part of its vector, so the result is for printing only after
 * true. NULL columns stay apart from zero and empty values all the way to the output.
 */
#include "tools/qrxreport/archive_history.h"

#include <cstdio>

#include "tools/qrxreport/archive_schema.h"
#include "tools/qrxreport/escape.h"
#include "tools/qrxreport/json_parts.h"
#include "tools/qrxreport/sqlite_db.h"
#include "tools/qrxreport/summary_text.h"

namespace qrxreport {
namespace {

// What a partial run left out stands under its row, below the date.
constexpr const char* kNoteIndent = "          ";

std::optional<std::string> optional_text(const Statement& s, int column) {
  if (s.is_null(column)) return std::nullopt;
  return s.text(column);
}

// The false means that a missing file is not created, so a mistyped path is an error and not a
// new, empty archive.
bool open_for_reading(const std::string& path, SqliteDb* db, std::string* error) {
  return db->open(path, false, error) && open_archive_for_reading(db, error);
}

// What a run left out, in the order the report said it.
bool read_left_out(Statement* notes, RunHistory* run) {
  // One prepared statement serves all the runs of a listing, so the previous run's rows and id are
  // cleared before this run's id is bound.
  notes->reset();
  notes->bind(1, run->run);
  int status;
  while ((status = notes->step()) == SQLITE_ROW) run->left_out.push_back(notes->text(0));
  return status == SQLITE_DONE;
}

// The history document's head: its command, status and database.
std::string history_head(const std::string& path, int exit_status) {
  // The text ends after a comma with the object still open: the caller must add at least one more
  // member and the closing brace.
  return json_head("history", exit_status) + "  \"database\": " + json_string(path) + ",\n";
}

}  // namespace

bool list_drives(const std::string& path, std::vector<DriveHistory>* drives, std::string* error) {
  SqliteDb db;
  if (!open_for_reading(path, &db, error)) return false;
  // The inner join leaves out drives without runs. min and max skip NULL dates, so a date is
  // missing only when no run of the drive has one. The subquery picks the latest run: NULL sorts
  // last in descending order and equal dates go to the higher id. With runs 4 and 7 on the same
  // date and run 9 undated, run 7 is taken.
  Statement s(db, R"(
SELECT d.model, d.serial, count(*), min(r.run_at), max(r.run_at),
       (SELECT l.distinct_defects FROM runs l WHERE l.drive_id = d.id
        ORDER BY l.run_at DESC, l.id DESC LIMIT 1)
FROM drives d JOIN runs r ON r.drive_id = d.id
GROUP BY d.id ORDER BY d.model, d.serial)");
  int status;
  while ((status = s.step()) == SQLITE_ROW) {
    drives->push_back({s.text(0), s.text(1), static_cast<uint64_t>(s.integer(2)),
                       optional_text(s, 3), optional_text(s, 4),
                       static_cast<uint64_t>(s.integer(5))});
  }
  if (status == SQLITE_DONE) return true;
  *error = db.error_text();
  return false;
}

bool list_runs(const std::string& path, const std::string& serial, std::vector<DriveRuns>* drives,
               std::string* error) {
  SqliteDb db;
  if (!open_for_reading(path, &db, error)) return false;
  // A serial stored with trailing blanks is found with or without them: "AB12  " matches "AB12" as
  // well as itself. One serial may therefore match several drives. In ascending order NULL sorts
  // first, so a drive's undated runs come before its dated ones.
  Statement s(db, R"(
SELECT d.model, d.serial, r.id, r.run_at, r.records, r.distinct_defects, r.new_defects, r.agree,
       (SELECT count(*) FROM findings f WHERE f.run_id = r.id), r.source, r.digest, r.imported_at,
       r.failed_commands
FROM drives d JOIN runs r ON r.drive_id = d.id
WHERE d.serial = ?1 OR rtrim(d.serial) = ?1
ORDER BY d.model, d.serial, r.run_at, r.id)");
  s.bind(1, serial);
  Statement notes(db, "SELECT text FROM left_out WHERE run_id = ?1 ORDER BY position");
  int status;
  while ((status = s.step()) == SQLITE_ROW) {
    // Rows of one drive follow each other thanks to the ORDER BY, so comparing with the last entry
    // is enough to group them. Rows for A/1, A/1 and A/2 give two entries, with two runs and one
    // run. Changing the sort order could split a drive into several entries.
    if (drives->empty() || drives->back().model != s.text(0) ||
        drives->back().serial != s.text(1)) {
      drives->push_back({s.text(0), s.text(1), {}});
    }
    RunHistory run;
    run.run = s.integer(2);
    run.run_at = optional_text(s, 3);
    run.records = static_cast<uint64_t>(s.integer(4));
    run.distinct_defects = static_cast<uint64_t>(s.integer(5));
    // An unset growth means that none was recorded, which is not the same as a growth of 0.
    if (!s.is_null(6)) run.growth = static_cast<uint64_t>(s.integer(6));
    run.agree = s.integer(7) != 0;
    run.findings = static_cast<uint64_t>(s.integer(8));
    run.source = s.text(9);
    run.digest = s.text(10);
    run.imported_at = s.text(11);
    if (!s.is_null(12)) run.failed_commands = static_cast<uint64_t>(s.integer(12));
    // Leaving the loop here keeps status at SQLITE_ROW, so the check below fails and the listing
    // returns false. The unfinished run is not added.
    if (!read_left_out(&notes, &run)) break;
    drives->back().runs.push_back(run);
  }
  if (status == SQLITE_DONE) return true;
  *error = db.error_text();
  return false;
}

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
  // An unknown serial is an answer and not an error: list_runs() returns true with no drives.
  if (drives.empty()) return out + "No drive with this serial.\n";
  for (const DriveRuns& d : drives) {
    out += "Drive " + drive_text(d.model) + " serial " + drive_text(d.serial) + ": " +
           std::to_string(d.runs.size()) + (d.runs.size() == 1 ? " run\n" : " runs\n");
    out += "  Run     Date and time         Records  Distinct   Growth  Files\n";
    for (const RunHistory& r : d.runs) {
      char line[96];
      // A recorded 0 shows as "+0", and an unset growth as "-".
      const std::string growth = r.growth ? "+" + std::to_string(*r.growth) : "-";
      std::string files =
          r.agree ? "agree"
                  : std::to_string(r.findings) + (r.findings == 1 ? " finding" : " findings");
      // A complete run shows "agree" or "2 findings"; a run that left something out shows "agree,
      // partial" or "2 findings; partial".
      if (!r.left_out.empty()) files += r.agree ? ", partial" : "; partial";
      // Two blanks, six places for the id and two more blanks put the date at the tenth character,
      // where kNoteIndent starts the notes. An id of more than six digits pushes its row to the
      // right.
      std::snprintf(line, sizeof(line), "  %-6lld  %-19s  %7llu  %8llu  %7s  %s\n",
                    static_cast<long long>(r.run), r.run_at.value_or("unknown").c_str(),
                    static_cast<unsigned long long>(r.records),
                    static_cast<unsigned long long>(r.distinct_defects), growth.c_str(),
                    files.c_str());
      out += line;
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
    // The separator is written before each element, so no comma follows the last one.
    out += (k == 0 ? "\n    " : ",\n    ");
    out += "{" + json_drive_members(d.model, d.serial) +
           ", \"run_count\": " + std::to_string(d.run_count) +
           ", \"first_run_at\": " + json_string_or_null(d.first_run_at) +
           ", \"last_run_at\": " + json_string_or_null(d.last_run_at) +
           ", \"last_distinct_defects\": " + std::to_string(d.last_distinct_defects) + "}";
  }
  // An empty list closes on the same line, as "drives": [], and a filled one on a line of its own.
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
      // An unset growth or failed_commands becomes null, so a reader can tell it from 0.
      // "complete" is not stored: it is true exactly when left_out is empty, so the two members
      // cannot contradict each other.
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
    // This closes the runs array and then its drive; the outer array and the document are closed
    // after the loop.
    out += d.runs.empty() ? "]}" : "\n    ]}";
  }
  return out + (drives.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace qrxreport
