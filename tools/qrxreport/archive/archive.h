// An archive of runs, in an SQLite file or a PostgreSQL database: the same tables, keys and
// meaning, and one versioning (the application tag and the schema version of archive_schema.h).
// Each back end stores a run and answers a query; everything read is read here, once for both.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/qrxreport/archive/archive_history.h"
#include "tools/qrxreport/archive/archive_import.h"
#include "tools/qrxreport/archive/archive_rows.h"

namespace qrxreport {

// A query's parameter: an integer, a text of the program's own (a digest), or a text that came
// from a drive (a serial), which may hold any byte.
struct QueryParam {
  enum class Kind { kInteger, kText, kDriveText };
  Kind kind = Kind::kText;
  int64_t integer = 0;
  std::string text;

  static QueryParam of(int64_t value) { return {Kind::kInteger, value, {}}; }
  static QueryParam of_text(std::string value) { return {Kind::kText, 0, std::move(value)}; }
  static QueryParam of_drive(std::string value) { return {Kind::kDriveText, 0, std::move(value)}; }
};

using RowReader = std::function<void(const ArchiveRow&)>;

class Archive {
 public:
  virtual ~Archive() = default;
  // Stores the run in one transaction, making or upgrading the schema first; a run whose digest
  // is there already is not stored again.
  virtual bool store(const ArchivedRun& run, ImportResult* result, std::string* error) = 0;
  // Stores the runs, a result for each; PostgreSQL's back end in one transaction, SQLite's one
  // run a transaction (each import checks the file and takes its lock anew).
  virtual bool store_batch(const std::vector<ArchivedRun>& runs, std::vector<ImportResult>* results,
                           std::string* error);
  // Runs one of archive_rows.h's queries with its one parameter (none for `param` null), handing
  // every row to `each`.
  virtual bool query(const char* sql, const QueryParam* param, const RowReader& each,
                     std::string* error) = 0;

  // Every drive, by model and serial.
  bool drives(std::vector<DriveHistory>* drives, std::string* error);
  // The drives whose serial is `serial`, with or without its trailing blanks, with their runs.
  bool runs_of(const std::string& serial, std::vector<DriveRuns>* drives, std::string* error);
  // Every run's digest, in the order the runs were stored.
  bool digests(std::vector<std::string>* digests, std::string* error);
  // The run with `digest` as it was stored; `found` false when there is none.
  bool read_run(const std::string& digest, ArchivedRun* run, bool* found, std::string* error);
};

enum class ArchiveAccess {
  kRead,   // an archive that must be there; nothing is written (but an SQLite upgrade)
  kWrite,  // made on first use
};

// `where` is an SQLite path or a postgresql:// URI (connection_name.h). Null, with the reason,
// when it cannot be opened, is not an archive or has a newer schema; the reason holds no password.
std::unique_ptr<Archive> open_archive(const std::string& where, ArchiveAccess access,
                                      std::string* error);

}  // namespace qrxreport
