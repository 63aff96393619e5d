// What both back ends read from an archive: the queries, written once, and what their rows mean.
// Parameters are written ?1, ?2, ... (PostgreSQL's back end names them $1, $2, ...).
#pragma once

#include <cstdint>
#include <string>

#include "tools/qrxreport/archive_history.h"
#include "tools/qrxreport/archive_import.h"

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
extern const char* const kRunsOfSerial;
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
// From column 2 of kRunsOfSerial; left_out is read apart.
RunHistory run_history_of(const ArchiveRow& row);
// From column 1 of kRunByDigest: all but the defects, findings and left_out.
ArchivedRun stored_run_of(const ArchiveRow& row, const std::string& digest);

// ?1 ?2 ... as $1 $2 ...
std::string postgres_placeholders(const char* sql);

}  // namespace qrxreport
