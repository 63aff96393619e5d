// qrxreport sync of a stick with 1,000 runs (10 drives, 100 runs each) into an empty PostgreSQL
// database, then history of one drive there: wall times inside the process, the archive's own
// code. The database must be empty; the server is the caller's (tests/postgres/server.py makes
// one). Usage: qrxreport_postgres_sync_bench postgresql://USER@/DB?host=...
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/qrxreport/archive.h"
#include "tools/qrxreport/archive_schema.h"
#include "tools/qrxreport/archive_sync.h"
#include "tools/qrxreport/sqlite_db.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDrives = 10;
constexpr int kRunsPerDrive = 100;
constexpr int kFirstRunDefects = 100;
constexpr int kGrowthPerRun = 2;
constexpr double kSyncGoalSeconds = 5.0;
constexpr double kHistoryGoalSeconds = 0.1;

// The stick, made through the import's own storing code in one transaction.
bool build_stick(const std::string& path) {
  qrxreport::SqliteDb db;
  std::string error;
  if (!db.open(path, true, &error)) return false;
  qrxreport::WriteTransaction transaction(&db);
  if (!transaction.begin(&error) || !qrxreport::prepare_archive_schema(&db, &error)) return false;
  for (int d = 0; d < kDrives; ++d) {
    for (int r = 0; r < kRunsPerDrive; ++r) {
      qrxreport::ArchivedRun run;
      run.model = "BENCH DRIVE MODEL";
      run.serial = "BENCH" + std::to_string(1000 + d);
      run.digest = run.serial + "-" + std::to_string(r);
      char when[32];
      std::snprintf(when, sizeof(when), "20%02d-%02d-01 09:00:00", 10 + r / 12, 1 + r % 12);
      run.run_at = when;
      const int defects = kFirstRunDefects + kGrowthPerRun * r;
      for (int k = 0; k < defects; ++k) run.lbas.push_back(uint64_t(k) * 1000003 + d);
      run.records = run.sorted_keys = run.lbas.size();
      run.source = "/bench";
      qrxreport::ImportResult result;
      if (!qrxreport::store_run(db, run, &result, &error)) return false;
    }
  }
  return transaction.commit(&error);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s postgresql://... (an empty database)\n", argv[0]);
    return 2;
  }
  char name[] = "/tmp/qrx_postgres_bench_XXXXXX";
  if (mkdtemp(name) == nullptr) return 1;
  const std::string stick = std::string(name) + "/stick.db";
  std::string error;
  if (!build_stick(stick)) return 1;
  auto from = qrxreport::open_archive(stick, qrxreport::ArchiveAccess::kRead, &error);
  const auto start = std::chrono::steady_clock::now();
  auto to = qrxreport::open_archive(argv[1], qrxreport::ArchiveAccess::kWrite, &error);
  qrxreport::SyncResult result;
  if (!from || !to || !qrxreport::sync_archives(from.get(), to.get(), &result, &error)) {
    std::fprintf(stderr, "sync: %s\n", error.c_str());
    return 1;
  }
  const double sync_s = seconds_since(start);
  const auto history_start = std::chrono::steady_clock::now();
  std::vector<qrxreport::DriveRuns> runs;
  if (!to->runs_of("BENCH1005", &runs, &error)) return 1;
  const double history_s = seconds_since(history_start);
  fs::remove_all(name);
  std::printf("sync of %d runs into PostgreSQL: %.2f s (goal < %.0f s), %llu new\n",
              kDrives * kRunsPerDrive, sync_s, kSyncGoalSeconds,
              static_cast<unsigned long long>(result.added));
  std::printf("history of one drive (%zu runs) there: %.1f ms (goal < %.0f ms)\n",
              runs.empty() ? size_t{0} : runs[0].runs.size(), history_s * 1000,
              kHistoryGoalSeconds * 1000);
  return sync_s < kSyncGoalSeconds && history_s < kHistoryGoalSeconds ? 0 : 1;
}
