// `qrxreport sync FROM TO`: every run of one archive into another, with its findings and what its
// run record held, one transaction a batch of runs (archive.h). Runs are keyed by their digest, so
// a second sync adds nothing, and benches that sync into one database at the same moment store each
// run once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/qrxreport/archive/archive.h"

namespace qrxreport {

struct SyncResult {
  uint64_t added = 0;
  uint64_t already_there = 0;
  // Runs that TO holds with other findings than FROM: reported, and left as TO has them.
  std::vector<ArchivedRun> other_findings;
};

// False, with the reason, when a run cannot be read or stored; the runs before it stay stored.
bool sync_archives(Archive* from, Archive* to, SyncResult* result, std::string* error);

}  // namespace qrxreport
