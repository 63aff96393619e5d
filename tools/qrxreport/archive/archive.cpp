/*
 * Holds the reading side that both archive back ends share. Each method hands a fixed query to the
 * virtual query() and builds its result from the rows in callbacks, so a back end supplies only
 * storing and querying. Where a run has lists of its own, a first query finds the run's id and
 * later ones use it. open_archive picks the back end by the form of the location.
 */
#include "tools/qrxreport/archive/archive.h"

#include "tools/qrxreport/archive/connection_name.h"
#include "tools/qrxreport/archive/postgres_archive.h"
#include "tools/qrxreport/archive/sqlite_archive.h"

namespace qrxreport {

bool Archive::store_batch(const std::vector<ArchivedRun>& runs, std::vector<ImportResult>* results,
                          std::string* error) {
  // One empty result for each run up front, so that result k belongs to run k even when the loop
  // stops early. Runs stored before a failure keep their results.
  results->assign(runs.size(), {});
  for (size_t k = 0; k < runs.size(); ++k) {
    if (!store(runs[k], &(*results)[k], error)) return false;
  }
  return true;
}

bool Archive::drives(std::vector<DriveHistory>* drives, std::string* error) {
  return query(
      archive_sql::kDrives, nullptr,
      [&](const ArchiveRow& row) { drives->push_back(drive_history_of(row)); }, error);
}

bool Archive::runs_of(const std::string& serial, std::vector<DriveRuns>* drives,
                      std::string* error) {
  const QueryParam param = QueryParam::of_drive(serial);
  const bool listed = query(
      archive_sql::kRunsOfSerial.c_str(), &param,
      [&](const ArchiveRow& row) {
        // Starts a new drive whenever model or serial differs from the row before. This relies on
        // the query returning a drive's rows next to each other; scattered rows would list the
        // same drive twice.
        if (drives->empty() || drives->back().model != row.text(0) ||
            drives->back().serial != row.text(1)) {
          drives->push_back({row.text(0), row.text(1), {}});
        }
        drives->back().runs.push_back(run_history_of(row));
      },
      error);
  if (!listed) return false;
  // The notes are fetched once the first query is over, so no query runs inside another's
  // callback, and the vectors no longer grow while a callback holds a reference to a run.
  for (DriveRuns& drive : *drives) {
    for (RunHistory& run : drive.runs) {
      const QueryParam id = QueryParam::of(run.run);
      const RowReader note = [&](const ArchiveRow& row) { run.left_out.push_back(row.text(0)); };
      if (!query(archive_sql::kLeftOut, &id, note, error)) return false;
    }
  }
  return true;
}

bool Archive::digests(std::vector<std::string>* digests, std::string* error) {
  return query(
      archive_sql::kDigests, nullptr,
      [&](const ArchiveRow& row) { digests->push_back(row.text(0)); }, error);
}

// An unknown digest is no error: it returns true with found false and leaves the run untouched.
// When a later query fails, it returns false with found already true and the run only partly
// filled.
bool Archive::read_run(const std::string& digest, ArchivedRun* run, bool* found,
                       std::string* error) {
  const QueryParam key = QueryParam::of_text(digest);
  int64_t run_id = 0;
  *found = false;
  // Replaces the whole run, so it has to come before the callbacks that append to its lists.
  const RowReader head = [&](const ArchiveRow& row) {
    run_id = row.integer(0);
    *run = stored_run_of(row, digest);
    *found = true;
  };
  if (!query(archive_sql::kRunByDigest, &key, head, error)) return false;
  if (!*found) return true;
  const QueryParam id = QueryParam::of(run_id);
  const RowReader defect = [&](const ArchiveRow& row) {
    run->lbas.push_back(static_cast<uint64_t>(row.integer(0)));
  };
  const RowReader finding = [&](const ArchiveRow& row) {
    run->findings.push_back({row.text(0), row.text(1)});
  };
  const RowReader note = [&](const ArchiveRow& row) { run->left_out.push_back(row.text(0)); };
  // Stops at the first query that fails, so the error text is that query's.
  return query(archive_sql::kDefects, &id, defect, error) &&
         query(archive_sql::kFindings, &id, finding, error) &&
         query(archive_sql::kLeftOut, &id, note, error);
}

std::unique_ptr<Archive> open_archive(const std::string& where, ArchiveAccess access,
                                      std::string* error) {
  if (is_postgres_uri(where)) return open_postgres_archive(where, access, error);
  return open_sqlite_archive(where, access, error);
}

}  // namespace qrxreport
