/*
 * Holds the queries that read an archive and the functions that turn their rows into the program's
 * structs. A back end runs a query, wraps each result row as an ArchiveRow and hands it to the
 * matching function, which picks its values by column number. The select list and the column
 * numbers therefore have to change together, as no names are compared.
 */
#include "tools/qrxreport/archive/archive_rows.h"

#include <optional>

namespace qrxreport {
namespace archive_sql {

// NULLS FIRST and NULLS LAST are spelt out: the two databases place NULL differently by default.
const char* const kDrives = R"(
SELECT d.model, d.serial, count(*), min(r.run_at), max(r.run_at),
       (SELECT l.distinct_defects FROM runs l WHERE l.drive_id = d.id
        ORDER BY l.run_at DESC NULLS LAST, l.id DESC LIMIT 1)
FROM drives d JOIN runs r ON r.drive_id = d.id
GROUP BY d.id ORDER BY d.model, d.serial)";

namespace {
// The columns of run_history_of(), after the drive's model and serial.
constexpr const char* kRunHistoryColumns = R"(
SELECT d.model, d.serial, r.id, r.run_at, r.records, r.distinct_defects, r.new_defects, r.agree,
       (SELECT count(*) FROM findings f WHERE f.run_id = r.id), r.source, r.digest, r.imported_at,
       r.failed_commands
FROM drives d JOIN runs r ON r.drive_id = d.id)";
}  // namespace

// The second comparison finds a serial stored with padding: "AB12" matches "AB12  ", while the
// first still matches a serial given with its spaces. Model and serial lead the order, so that one
// drive's runs stand together. Within a drive the order is that of refresh_growth, so a run's
// growth refers to the row before it.
const std::string kRunsOfSerial = std::string(kRunHistoryColumns) + R"(
WHERE d.serial = ?1 OR rtrim(d.serial, ' ') = ?1
ORDER BY d.model, d.serial, r.run_at NULLS FIRST, r.id)";

const std::string kRunsOfDrive = std::string(kRunHistoryColumns) + R"(
WHERE d.id = ?1 ORDER BY r.run_at NULLS FIRST, r.id)";

// The runs are counted per drive before they meet the drives: no join of every run to sort.
const char* const kDriveList = R"(
SELECT d.id, d.model, d.serial, s.runs, s.last_run_at,
       (SELECT l.distinct_defects FROM runs l WHERE l.drive_id = d.id
        ORDER BY l.run_at DESC NULLS LAST, l.id DESC LIMIT 1),
       (SELECT l.new_defects FROM runs l WHERE l.drive_id = d.id
        ORDER BY l.run_at DESC NULLS LAST, l.id DESC LIMIT 1)
FROM drives d
JOIN (SELECT drive_id, count(*) AS runs, max(run_at) AS last_run_at FROM runs GROUP BY drive_id) s
  ON s.drive_id = d.id
ORDER BY d.model, d.serial)";

const char* const kDigestOfRun = "SELECT digest, drive_id FROM runs WHERE id = ?1";

const char* const kLeftOut = "SELECT text FROM left_out WHERE run_id = ?1 ORDER BY position";

const char* const kDigests = "SELECT digest FROM runs ORDER BY id";

// The digest is unique in runs, so this gives one row or none. Column 0 is the run's id, for the
// queries of its details.
const char* const kRunByDigest = R"(
SELECT r.id, d.model, d.serial, r.run_at, r.records, r.sorted_keys, r.failed_commands, r.source
FROM runs r JOIN drives d ON d.id = r.drive_id WHERE r.digest = ?1)";

// The order matters beyond display: summary_of_stored counts zones in one pass and takes the first
// and last entries as the lowest and highest LBA.
const char* const kDefects = "SELECT lba FROM defects WHERE run_id = ?1 ORDER BY lba";

const char* const kFindings = "SELECT file, text FROM findings WHERE run_id = ?1 ORDER BY position";

}  // namespace archive_sql

namespace {

// NULL is tested first, so that a missing date does not turn into an empty text.
std::optional<std::string> optional_text(const ArchiveRow& row, int column) {
  if (row.is_null(column)) return std::nullopt;
  return row.text(column);
}

std::optional<uint64_t> optional_count(const ArchiveRow& row, int column) {
  if (row.is_null(column)) return std::nullopt;
  return static_cast<uint64_t>(row.integer(column));
}

// The import stores counts as signed 64-bit integers; this cast turns them back.
uint64_t count(const ArchiveRow& row, int column) {
  return static_cast<uint64_t>(row.integer(column));
}

}  // namespace

// The values fill the struct by position. The two dates have the same type, so swapping them or
// their members would still compile.
DriveHistory drive_history_of(const ArchiveRow& row) {
  return {row.text(0),           row.text(1),           count(row, 2),
          optional_text(row, 3), optional_text(row, 4), count(row, 5)};
}

DriveRow drive_row_of(const ArchiveRow& row) {
  return {row.integer(0),        row.text(1),   row.text(2),           count(row, 3),
          optional_text(row, 4), count(row, 5), optional_count(row, 6)};
}

// left_out stays empty here, and an empty left_out reads as a complete run: the caller has to add
// the texts of kLeftOut.
RunHistory run_history_of(const ArchiveRow& row) {
  RunHistory run;
  run.run = row.integer(2);
  run.run_at = optional_text(row, 3);
  run.records = count(row, 4);
  run.distinct_defects = count(row, 5);
  run.growth = optional_count(row, 6);
  run.agree = row.integer(7) != 0;
  run.findings = count(row, 8);
  run.source = row.text(9);
  run.digest = row.text(10);
  run.imported_at = row.text(11);
  run.failed_commands = optional_count(row, 12);
  return run;
}

// The digest comes from the caller because the query selects by it and does not return it.
ArchivedRun stored_run_of(const ArchiveRow& row, const std::string& digest) {
  ArchivedRun run;
  run.digest = digest;
  run.model = row.text(1);
  run.serial = row.text(2);
  run.run_at = optional_text(row, 3);
  run.records = count(row, 4);
  run.sorted_keys = count(row, 5);
  run.failed_commands = optional_count(row, 6);
  run.source = row.text(7);
  return run;
}

// Turns "id = ?1" into "id = $1". Every question mark is replaced, even inside a quoted text, so
// the queries may use it for parameters alone.
std::string postgres_placeholders(const char* sql) {
  std::string out = sql;
  for (char& c : out) {
    if (c == '?') c = '$';
  }
  return out;
}

}  // namespace qrxreport
