/*
 * Creates, recognises and upgrades the tables of an archive, and fills the values derived from its
 * runs. The state of a database is read first; an empty one gets the current tables, and any other
 * must carry the right application id, a known version and exactly that version's schema before a
 * step changes it. That schema is not described separately: the same scripts build it in a memory
 * database and the two shapes are compared. Upgrades go one version at a time and rely on a write
 * transaction around them, so that a failure halfway does not leave a mix of two versions.
 * Failures return false with the reason in the error text.
 */
#include "tools/qrxreport/archive/archive_schema.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "tools/log_formats/log_formats.h"
#include "tools/qrxreport/archive/schema_shape.h"
#include "tools/qrxreport/check/left_out.h"

namespace qrxreport {
namespace {

// The tables of version 1, as the first archives were made; only the shape that an archive of
// version 1 or 2 must have is built from them.
constexpr const char* kCreateVersion1 = R"(
CREATE TABLE drives (id INTEGER PRIMARY KEY, model TEXT NOT NULL, serial TEXT NOT NULL,
                     UNIQUE (model, serial));
CREATE TABLE runs (id INTEGER PRIMARY KEY, drive_id INTEGER NOT NULL REFERENCES drives (id),
                   digest TEXT NOT NULL UNIQUE, run_at TEXT, records INTEGER NOT NULL,
                   sorted_keys INTEGER NOT NULL, agree INTEGER NOT NULL, source TEXT NOT NULL,
                   imported_at TEXT NOT NULL);
CREATE INDEX runs_by_drive ON runs (drive_id);
CREATE TABLE defects (run_id INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE,
                      lba INTEGER NOT NULL, PRIMARY KEY (run_id, lba)) WITHOUT ROWID;
CREATE TABLE findings (run_id INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE,
                       position INTEGER NOT NULL, file TEXT NOT NULL, text TEXT NOT NULL,
                       PRIMARY KEY (run_id, position)) WITHOUT ROWID;
)";

// Every table of version 3 but left_out.
constexpr const char* kCreateVersion3 = R"(
CREATE TABLE drives (
  id INTEGER PRIMARY KEY,
  model TEXT NOT NULL,
  serial TEXT NOT NULL,
  UNIQUE (model, serial)
);
CREATE TABLE runs (
  id INTEGER PRIMARY KEY,
  drive_id INTEGER NOT NULL REFERENCES drives (id),
  digest TEXT NOT NULL UNIQUE,
  run_at TEXT,
  records INTEGER NOT NULL,
  sorted_keys INTEGER NOT NULL,
  agree INTEGER NOT NULL,
  source TEXT NOT NULL,
  imported_at TEXT NOT NULL,
  distinct_defects INTEGER NOT NULL DEFAULT 0,
  new_defects INTEGER,
  failed_commands INTEGER
);
CREATE INDEX runs_in_time_order ON runs (drive_id, run_at, id);
CREATE TABLE defects (
  run_id INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE,
  lba INTEGER NOT NULL,
  PRIMARY KEY (run_id, lba)
) WITHOUT ROWID;
CREATE TABLE findings (
  run_id INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  file TEXT NOT NULL,
  text TEXT NOT NULL,
  PRIMARY KEY (run_id, position)
) WITHOUT ROWID;
)";

// Version 3's table of what partial runs left out, in a new archive and in an upgraded one.
constexpr const char* kCreateLeftOut = R"(
CREATE TABLE left_out (
  run_id INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  text TEXT NOT NULL,
  PRIMARY KEY (run_id, position)
) WITHOUT ROWID;
)";

// Version 1 had version 2's tables without the two counts, and runs indexed by drive alone.
constexpr const char* kUpgrade1To2 = R"(
ALTER TABLE runs ADD COLUMN distinct_defects INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN new_defects INTEGER;
UPDATE runs SET distinct_defects = (SELECT count(*) FROM defects WHERE defects.run_id = runs.id);
DROP INDEX runs_by_drive;
CREATE INDEX runs_in_time_order ON runs (drive_id, run_at, id);
)";

// Version 2 had no run records: their failed commands stay unknown (NULL). What such a run left
// out of its sorted lists and defect.dft follows from its counts, as the report says it.
constexpr const char* kUpgrade2To3 = R"(
ALTER TABLE runs ADD COLUMN failed_commands INTEGER;
)";

// The one integer that `sql` answers.
bool read_integer(const SqliteDb& db, const char* sql, int64_t* value, std::string* error) {
  Statement s(db, sql);
  if (s.step() != SQLITE_ROW) {
    *error = db.error_text();
    return false;
  }
  *value = s.integer(0);
  return true;
}

// "tables" counts all entries of sqlite_schema, so indexes, triggers and views count too: a
// database with any of them is not taken for an empty one.
struct ArchiveState {
  int64_t application_id = 0, version = 0, tables = 0;
};

bool read_state(const SqliteDb& db, ArchiveState* state, std::string* error) {
  return read_integer(db, "PRAGMA application_id", &state->application_id, error) &&
         read_integer(db, "PRAGMA user_version", &state->version, error) &&
         read_integer(db, "SELECT count(*) FROM sqlite_schema", &state->tables, error);
}

bool check_archive(const ArchiveState& state, std::string* error) {
  return check_archive_version(state.application_id, state.version, error);
}

// The schema that an archive of `version` has, made in an empty database of memory.
bool make_reference(int64_t version, SqliteDb* reference, std::string* error) {
  if (!reference->open(":memory:", true, error)) return false;
  // The reference for the current version comes from the creating scripts, but upgraded archives
  // have to match it as well. That is why the columns added by the upgrades stand last in
  // kCreateVersion3, in the order in which ALTER TABLE appends them.
  if (version == kArchiveSchemaVersion) {
    return reference->exec(kCreateVersion3, error) && reference->exec(kCreateLeftOut, error);
  }
  // Version 2 is version 1 with its upgrade applied. Whatever is not the current version or 1 is
  // built as version 2, so the version must have passed check_archive_version before.
  return reference->exec(kCreateVersion1, error) &&
         (version == 1 || reference->exec(kUpgrade1To2, error));
}

// An archive whose tables, columns, indexes, triggers or views are not the ones its version
// has could act on what it is given (a trigger) or break the statements that store a run: it is
// refused before anything is written.
bool check_schema_is_ours(const SqliteDb& db, int64_t version, std::string* error) {
  SqliteDb reference;
  std::vector<std::string> found, expected;
  if (!make_reference(version, &reference, error) || !schema_shape(reference, &expected, error) ||
      !schema_shape(db, &found, error)) {
    return false;
  }
  const std::string difference = shape_difference(found, expected);
  if (difference.empty()) return true;
  *error = "the archive's schema is not that of version " + std::to_string(version) + ": it " +
           difference;
  return false;
}

// Each upgrade calls this as its last step, so the number moves on after the tables and their
// contents are in place.
bool set_version(SqliteDb* db, int version, std::string* error) {
  // PRAGMA takes no bound parameter; the values are the program's own integers.
  return db->exec("PRAGMA application_id = " + std::to_string(kArchiveApplicationId) +
                      "; PRAGMA user_version = " + std::to_string(version),
                  error);
}

bool upgrade_from_1(SqliteDb* db, std::string* error) {
  if (!db->exec(kUpgrade1To2, error)) return false;
  Statement drives(*db, "SELECT id FROM drives");
  std::vector<int64_t> ids;
  while (drives.step() == SQLITE_ROW) ids.push_back(drives.integer(0));
  // The upgrade script adds new_defects as NULL in all rows, so each drive's runs are counted here
  // once; 0 as the changed run means the whole drive.
  for (int64_t id : ids) {
    if (!refresh_growth(*db, id, 0, error)) return false;
  }
  return set_version(db, 2, error);
}

bool upgrade_from_2(SqliteDb* db, std::string* error) {
  if (!db->exec(kUpgrade2To3, error) || !db->exec(kCreateLeftOut, error)) return false;
  // The runs that need notes are those with more records than the sorted lists hold or more sorted
  // keys than defect.dft holds. A run exactly at a limit left nothing out and gets no row.
  Statement partial(
      *db, "SELECT id, records, sorted_keys FROM runs WHERE records > ?1 OR sorted_keys > ?2");
  partial.bind(1, static_cast<int64_t>(log_format::kSortedCapacity))
      .bind(2, static_cast<int64_t>(log_format::defect_dft::kRecords));
  // The rows are collected before anything is inserted, so the query has finished by the time the
  // notes are written.
  std::vector<std::pair<int64_t, LeftOut>> runs;
  int status;
  while ((status = partial.step()) == SQLITE_ROW) {
    runs.push_back({partial.integer(0), LeftOut{static_cast<uint64_t>(partial.integer(1)),
                                                static_cast<uint64_t>(partial.integer(2)),
                                                {}}});
  }
  // Any end other than SQLITE_DONE is an error. Going on with a shortened list would mark the
  // archive as version 3 while some partial runs lack their notes and read as complete.
  if (status != SQLITE_DONE) {
    *error = db->error_text();
    return false;
  }
  for (const auto& [id, left] : runs) {
    if (!store_left_out(*db, id, left_out_notes(left), error)) return false;
  }
  return set_version(db, 3, error);
}

}  // namespace

// The caller must hold a write transaction, as import_into and open_archive_for_reading do: the
// state read here has to stay true until the last change.
bool prepare_archive_schema(SqliteDb* db, std::string* error) {
  ArchiveState state;
  if (!read_state(*db, &state, error)) return false;
  // All three must be zero. A database with tables of its own but no application id falls through
  // to the check below and is refused, not filled with archive tables.
  if (state.application_id == 0 && state.version == 0 && state.tables == 0) {
    return db->exec(kCreateVersion3, error) && db->exec(kCreateLeftOut, error) &&
           set_version(db, kArchiveSchemaVersion, error);
  }
  if (!check_archive(state, error) || !check_schema_is_ours(*db, state.version, error))
    return false;
  // state.version keeps the number read at the start, and the two conditions build on that: 1
  // takes both steps, 2 takes the second alone, and the current version takes neither.
  if (state.version == 1 && !upgrade_from_1(db, error)) return false;
  if (state.version <= 2 && !upgrade_from_2(db, error)) return false;
  return true;
}

// An archive of the current version is accepted without any write. An empty database is refused
// here, whereas prepare_archive_schema would fill it.
bool open_archive_for_reading(SqliteDb* db, std::string* error) {
  ArchiveState state;
  if (!read_state(*db, &state, error) || !check_archive(state, error) ||
      !check_schema_is_ours(*db, state.version, error)) {
    return false;
  }
  if (state.version == kArchiveSchemaVersion) return true;
  // The state is read again inside the transaction. If another process has upgraded the archive
  // since the first look, prepare_archive_schema finds the current version and changes nothing.
  WriteTransaction upgrade(db);
  if (upgrade.begin(error) && prepare_archive_schema(db, error) && upgrade.commit(error))
    return true;
  *error = "the archive has schema version " + std::to_string(state.version) +
           " and cannot be upgraded to " + std::to_string(kArchiveSchemaVersion) + ": " + *error;
  return false;
}

bool check_archive_version(int64_t application_id, int64_t version, std::string* error) {
  // The id is tested before the version, so another program's database is reported as such and not
  // as an archive of an unknown version.
  if (application_id != kArchiveApplicationId) {
    *error = "the database is not a qrxreport archive";
    return false;
  }
  if (version > kArchiveSchemaVersion || version < 1) {
    *error = "the archive has schema version " + std::to_string(version) +
             ", which this qrxreport does not know (it knows 1 to " +
             std::to_string(kArchiveSchemaVersion) + ")";
    return false;
  }
  return true;
}

// Positions count from 1 in the order of the notes, which is the order kLeftOut reads them in. Run
// and position form the primary key, so a second call for a run that already has notes fails. No
// notes means no rows, which marks the run as complete.
bool store_left_out(const SqliteDb& db, int64_t run_id, const std::vector<std::string>& notes,
                    std::string* error) {
  Statement note(db, "INSERT INTO left_out (run_id, position, text) VALUES (?1, ?2, ?3)");
  for (size_t k = 0; k < notes.size(); ++k) {
    // SQLite does not accept new bindings on a statement that has been stepped until it is reset.
    note.reset();
    note.bind(1, run_id).bind(2, static_cast<int64_t>(k + 1)).bind(3, notes[k]);
    if (!note.run()) {
      *error = db.error_text();
      return false;
    }
  }
  return true;
}

// Sets new_defects, the growth shown in the history: the number of a run's defects that the
// drive's previous run lacks. It has to be called after the run's defects are stored, since it
// counts them from the table.
bool refresh_growth(const SqliteDb& db, int64_t drive_id, int64_t changed_run, std::string* error) {
  // SQLite puts NULL first in ascending order, so runs without a date come before the dated ones,
  // and the id decides between equal dates. The history queries use the same order.
  Statement order(db, "SELECT id FROM runs WHERE drive_id = ?1 ORDER BY run_at, id");
  order.bind(1, drive_id);
  std::vector<int64_t> runs;
  int status;
  while ((status = order.step()) == SQLITE_ROW) runs.push_back(order.integer(0));
  if (status != SQLITE_DONE) {
    *error = db.error_text();
    return false;
  }
  // Only the changed run and the one after it have a new previous run; 0 refreshes them all.
  size_t first = 0;
  // An id that is not among the drive's runs leaves first at the end of the list, and then nothing
  // is updated.
  if (changed_run != 0) {
    while (first < runs.size() && runs[first] != changed_run) ++first;
  }
  // With runs 4, 9, 7 in time order and 9 just added, first is 1 and last is 3: 9 is counted
  // against 4, and 7 against 9 instead of 4. For a newest run the sum passes the end and is held
  // to the list's size.
  const size_t last = changed_run != 0 ? std::min(first + 2, runs.size()) : runs.size();
  // With defects 10, 20, 30 and a previous run holding 10, 30, 40 the result is 1, for 20; that 40
  // is gone is not subtracted. The CASE is needed because a NULL ?2 matches no row in the inner
  // query, which would count all defects of a first run as new.
  Statement growth(db, R"(
UPDATE runs SET new_defects = CASE WHEN ?2 IS NULL THEN NULL ELSE (
  SELECT count(*) FROM defects d WHERE d.run_id = ?1 AND NOT EXISTS (
    SELECT 1 FROM defects p WHERE p.run_id = ?2 AND p.lba = d.lba)) END
WHERE id = ?1)");
  for (size_t k = first; k < last; ++k) {
    growth.reset();
    growth.bind(1, runs[k]);
    // k indexes the drive's full list, so 0 is its earliest run even when a single run is
    // refreshed.
    if (k == 0) {
      growth.bind_null(2);
    } else {
      // The previous run may lie before the refreshed range, which is why all ids were read and
      // not just the changed ones.
      growth.bind(2, runs[k - 1]);
    }
    if (!growth.run()) {
      *error = db.error_text();
      return false;
    }
  }
  return true;
}

}  // namespace qrxreport
