// What the web view reads of an archive: the drives with their latest run, one drive's runs, one
// run whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/qrxreport/archive/archive.h"

namespace qrxreport {

bool drive_rows(Archive* archive, std::vector<DriveRow>* drives, std::string* error);

// The drive with `drive_id` and its runs in time order; `found` false when there is none.
bool drive_runs(Archive* archive, int64_t drive_id, DriveRuns* drive, bool* found,
                std::string* error);

struct StoredRun {
  int64_t drive_id = 0;
  RunHistory history;  // its row in the drive's history
  ArchivedRun run;     // and everything stored of it
};

// The run with `run_id`; `found` false when there is none.
bool stored_run(Archive* archive, int64_t run_id, StoredRun* run, bool* found, std::string* error);

}  // namespace qrxreport
