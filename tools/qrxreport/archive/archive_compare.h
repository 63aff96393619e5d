// A stored run as compare and the web view read it: a summary of what the archive keeps (the
// drive, the date, the counts, the defects and their zones) and the findings' lines.
#pragma once

#include <cstdint>
#include <string>

#include "tools/qrxreport/archive/archive_view.h"
#include "tools/qrxreport/compare/compare.h"

namespace qrxreport {

// The summary of what the archive keeps of `run`. The step values and the sorted keys' values are
// not kept (its sorted keys are counted, each as 0); nor are the run record's failed commands.
Summary summary_of_stored(const ArchivedRun& run, const std::string& name);

// The finding whose line (finding_line) is `line`, as the archive kept it.
Finding finding_of_line(const std::string& file, const std::string& line);

// The run with `run_id` as compare reads it, named "run N"; `found` false when there is none.
bool archived_checked_run(Archive* archive, int64_t run_id, CheckedRun* run, bool* found,
                          std::string* error);

}  // namespace qrxreport
