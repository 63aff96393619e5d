#include "tools/qrxreport/archive_sync.h"

namespace qrxreport {

bool sync_archives(Archive* from, Archive* to, SyncResult* result, std::string* error) {
  std::vector<std::string> digests;
  if (!from->digests(&digests, error)) return false;
  for (const std::string& digest : digests) {
    ArchivedRun run;
    bool found = false;
    if (!from->read_run(digest, &run, &found, error)) return false;
    // A run gone from FROM since the list was read has nothing to copy.
    if (!found) continue;
    ImportResult stored;
    if (!to->store(run, &stored, error)) return false;
    if (!stored.already_stored) {
      ++result->added;
      continue;
    }
    ++result->already_there;
    ArchivedRun there;
    if (!to->read_run(digest, &there, &found, error)) return false;
    if (there.findings != run.findings) result->other_findings.push_back(run);
  }
  return true;
}

}  // namespace qrxreport
