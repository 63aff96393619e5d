// `qrxreport archive`: one run into the archive database, in one transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/qrxreport/check/findings.h"
#include "tools/qrxreport/read/log_files.h"
#include "tools/qrxreport/archive/sqlite_db.h"
#include "tools/qrxreport/check/summary.h"

namespace qrxreport {

// A finding as the archive keeps it: its file and its whole line.
struct StoredFinding {
  std::string file, line;
  bool operator==(const StoredFinding&) const = default;
};

// What the archive keeps of a run.
struct ArchivedRun {
  std::string digest;  // run_digest of its five files
  std::string model, serial;
  std::optional<std::string> run_at;  // "2004-02-03 09:05:07", none when sorted.txt lacks it
  uint64_t records = 0;
  uint64_t sorted_keys = 0;
  std::vector<uint64_t> lbas;  // distinct, ascending
  std::vector<StoredFinding> findings;
  std::optional<uint64_t> failed_commands;  // from the run record; none without one
  std::vector<std::string> left_out;        // what a partial run left out, as the report says it
  std::string source;                       // the directory it came from
};

ArchivedRun archived_run(const LogFiles& files, const Summary& summary,
                         const std::vector<Finding>& findings);

struct ImportResult {
  int64_t run_id = 0;
  bool already_stored = false;  // a run with the same digest was there: nothing was added
};

// Opens (or creates) the archive at `path`, checks that it is not damaged, makes or upgrades its
// schema and stores the run, all in one transaction: on any failure nothing of it is stored and
// the file is left as it was, or removed again when this import made it. An archive whose schema
// is not that of its version is refused before anything is written.
bool import_run(const std::string& path, const ArchivedRun& run, ImportResult* result,
                std::string* error);

// The storing part of import_run, within a write transaction the caller holds on an archive of
// the current schema.
bool store_run(const SqliteDb& db, const ArchivedRun& run, ImportResult* result,
               std::string* error);

}  // namespace qrxreport
