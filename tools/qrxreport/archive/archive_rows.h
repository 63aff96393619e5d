// What both back ends read from an archive: the queries, written once, and what their rows mean.
// Parameters are written ?1, ?2, ... (PostgreSQL's back end names them $1, $2, ...).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/qrxreport/archive/archive_history.h"
#include "tools/qrxreport/archive/archive_import.h"

namespace qrxreport {

// One row of a query's result, whichever database it came from.
class ArchiveRow {
 public:
  virtual ~ArchiveRow() = default;
  virtual std::string text(int column) const = 0;
  virtual int64_t integer(int column) const = 0;
  virtual bool is_null(int column) const = 0;
};

namespace archive_sql {
// Rows for drive_history_of().
extern const char* const kDrives;
// ?1 the serial; model, serial, then the columns of run_history_of().
extern const std::string kRunsOfSerial;
// ?1 the drive's id; the same columns, in time order.
extern const std::string kRunsOfDrive;
// Rows for drive_row_of(): every drive with its latest run.
extern const char* const kDriveList;
// ?1 a run's id: its digest and its drive's id.
extern const char* const kDigestOfRun;
// ?1 the run's id: its left_out texts in order.
extern const char* const kLeftOut;
extern const char* const kDigests;
// ?1 the digest: the run's id, then the columns of stored_run_of().
extern const char* const kRunByDigest;
// ?1 the run's id.
extern const char* const kDefects;
extern const char* const kFindings;
}  // namespace archive_sql

DriveHistory drive_history_of(const ArchiveRow& row);

// A drive as the web view lists it.
struct DriveRow {
  int64_t id = 0;
  std::string model, serial;
  uint64_t run_count = 0;
  std::optional<std::string> last_run_at;
  uint64_t last_distinct_defects = 0;
  std::optional<uint64_t> last_growth;  // none when its latest run is its first
};
DriveRow drive_row_of(const ArchiveRow& row);
// From column 2 of kRunsOfSerial; left_out is read apart.
RunHistory run_history_of(const ArchiveRow& row);
// From column 1 of kRunByDigest: all but the defects, findings and left_out.
ArchivedRun stored_run_of(const ArchiveRow& row, const std::string& digest);

// ?1 ?2 ... as $1 $2 ...
std::string postgres_placeholders(const char* sql);

}  // namespace qrxreport
