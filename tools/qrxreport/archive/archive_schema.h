// The archive database's schema: its tables, its version and the upgrade from older versions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/qrxreport/archive/sqlite_db.h"

namespace qrxreport {

// PRAGMA application_id of every archive: "QRXR".
constexpr int kArchiveApplicationId = 0x51525852;
// PRAGMA user_version. 1: drives, runs, defects, findings. 2: each run also stores its distinct
// defects and its growth since the drive's previous run, and runs are indexed in time order, so
// that a history is read without counting every run's defects again. 3: what a partial run left
// out (table left_out) and the failed drive commands of its run record (runs.failed_commands).
constexpr int kArchiveSchemaVersion = 3;

// True for the application tag of an archive and a schema version this qrxreport knows; false,
// with the reason, otherwise. Both back ends keep the same tag and version.
bool check_archive_version(int64_t application_id, int64_t version, std::string* error);

// Within a write transaction: makes the schema in an empty database, or upgrades an archive of
// an older version. False, with the reason, for a database that is not an archive or is newer.
bool prepare_archive_schema(SqliteDb* db, std::string* error);

// For reading: true when the database is an archive of the current version. An archive of an
// older version is upgraded first, in a write transaction of its own.
bool open_archive_for_reading(SqliteDb* db, std::string* error);

// Stores what run `run_id` left out, a row a note, in their order.
bool store_left_out(const SqliteDb& db, int64_t run_id, const std::vector<std::string>& notes,
                    std::string* error);

// A run's growth is the number of its defects that the drive's previous run (in time order)
// does not hold, NULL for the drive's first run. Refreshes it for `changed_run` and the run after
// it (whose previous run it now is), or for every run of the drive when `changed_run` is 0.
bool refresh_growth(const SqliteDb& db, int64_t drive_id, int64_t changed_run, std::string* error);

}  // namespace qrxreport
