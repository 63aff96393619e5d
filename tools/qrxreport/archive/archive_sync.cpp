#include "tools/qrxreport/archive/archive_sync.h"

#include <utility>

namespace qrxreport {
namespace {

// Runs stored in one transaction where the back end allows it (archive.h): a commit a run would
// be most of a sync's time.
constexpr size_t kRunsPerBatch = 50;

bool store_batch(Archive* to, const std::vector<ArchivedRun>& batch, SyncResult* result,
                 std::string* error) {
  std::vector<ImportResult> stored;
  if (!to->store_batch(batch, &stored, error)) return false;
  for (size_t k = 0; k < batch.size(); ++k) {
    if (!stored[k].already_stored) {
      ++result->added;
      continue;
    }
    ++result->already_there;
    ArchivedRun there;
    bool found = false;
    if (!to->read_run(batch[k].digest, &there, &found, error)) return false;
    if (there.findings != batch[k].findings) result->other_findings.push_back(batch[k]);
  }
  return true;
}

}  // namespace

bool sync_archives(Archive* from, Archive* to, SyncResult* result, std::string* error) {
  std::vector<std::string> digests;
  if (!from->digests(&digests, error)) return false;
  std::vector<ArchivedRun> batch;
  for (const std::string& digest : digests) {
    ArchivedRun run;
    bool found = false;
    if (!from->read_run(digest, &run, &found, error)) return false;
    // A run gone from FROM since the list was read has nothing to copy.
    if (found) batch.push_back(std::move(run));
    if (batch.size() == kRunsPerBatch) {
      if (!store_batch(to, batch, result, error)) return false;
      batch.clear();
    }
  }
  return batch.empty() || store_batch(to, batch, result, error);
}

}  // namespace qrxreport
