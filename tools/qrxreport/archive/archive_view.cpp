/*
 * Reads an archive through its query interface, with row callbacks that fill the caller's structs.
 * A single run is put together from three reads: its digest and drive, the drive's runs, then the
 * run stored under that digest.
 */
#include "tools/qrxreport/archive/archive_view.h"

namespace qrxreport {

bool drive_rows(Archive* archive, std::vector<DriveRow>* drives, std::string* error) {
  return archive->query(
      archive_sql::kDriveList, nullptr,
      [&](const ArchiveRow& row) { drives->push_back(drive_row_of(row)); }, error);
}

bool drive_runs(Archive* archive, int64_t drive_id, DriveRuns* drive, bool* found,
                std::string* error) {
  const QueryParam id = QueryParam::of(drive_id);
  *found = false;
  const RowReader each = [&](const ArchiveRow& row) {
    // Only the first row sets the drive's texts, which also empties the runs the caller's struct
    // held; with no rows `drive` stays untouched.
    if (!*found) *drive = {row.text(0), row.text(1), {}};
    *found = true;
    drive->runs.push_back(run_history_of(row));
  };
  return archive->query(archive_sql::kRunsOfDrive.c_str(), &id, each, error);
}

bool stored_run(Archive* archive, int64_t run_id, StoredRun* run, bool* found, std::string* error) {
  const QueryParam id = QueryParam::of(run_id);
  std::string digest;
  *found = false;
  const RowReader head = [&](const ArchiveRow& row) {
    digest = row.text(0);
    run->drive_id = row.integer(1);
    *found = true;
  };
  if (!archive->query(archive_sql::kDigestOfRun, &id, head, error)) return false;
  // An unknown id is no error: the call succeeds and `found` stays false.
  if (!*found) return true;
  DriveRuns drive;
  if (!drive_runs(archive, run->drive_id, &drive, found, error)) return false;
  for (const RunHistory& r : drive.runs) {
    if (r.run == run_id) run->history = r;
  }
  return archive->read_run(digest, &run->run, found, error);
}

}  // namespace qrxreport
