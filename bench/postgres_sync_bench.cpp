// The shop's archive in PostgreSQL: qrxreport sync of a stick with 1,000 runs (10 drives, 100 runs
// each) into an empty database; then, with the database filled to 10,000 drives and 100,900
// runs, history of one drive and the web view's drives page. Wall times inside the process, the
// archive's own code; the median of several for the last two. The database must be empty; the
// server is the caller's (tests/postgres/server.py makes one).
// Usage: qrxreport_postgres_sync_bench postgresql://USER@/DB?host=...
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_archive.h"
#include "tools/qrxreport/archive/archive.h"
#include "tools/qrxreport/archive/archive_sync.h"
#include "tools/qrxreport/archive/archive_view.h"
#include "tools/qrxreport/archive/postgres_db.h"
#include "tools/qrxreport/serve/serve_pages.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDrives = 10;
constexpr int kRunsPerDrive = 100;
constexpr int kFirstRunDefects = 100;
constexpr int kGrowthPerRun = 2;
constexpr double kSyncGoalSeconds = 5.0;
constexpr double kHistoryGoalSeconds = 0.1;
constexpr double kDrivesPageGoalSeconds = 0.2;
constexpr int kRepeats = 5;

// The other 9,990 drives with 10 runs of 10 defects each, made by the server itself: only the
// reading is measured on them.
constexpr const char* kFill = R"(
INSERT INTO drives (model, serial)
SELECT convert_to('FILL MODEL', 'UTF8'), convert_to('FILL' || lpad(g::text, 6, '0'), 'UTF8')
FROM generate_series(1, 9990) g;
INSERT INTO runs (drive_id, digest, run_at, records, sorted_keys, agree, source, imported_at,
                  distinct_defects, new_defects)
SELECT d.id, 'fill-' || d.id || '-' || r, '2020-01-' || lpad(r::text, 2, '0') || ' 09:00:00', 10,
       10, 1, convert_to('/fill', 'UTF8'), '2026-01-01T00:00:00Z', 10,
       CASE WHEN r = 1 THEN NULL ELSE 0 END
FROM drives d, generate_series(1, 10) r WHERE d.model = convert_to('FILL MODEL', 'UTF8');
INSERT INTO defects (run_id, lba)
SELECT r.id, g FROM runs r, generate_series(1, 10) g WHERE r.digest LIKE 'fill-%';
ANALYZE;
)";

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median wall time of `kRepeats` calls of `work`, which says whether it succeeded.
template <typename Work>
double median_seconds(Work work) {
  std::vector<double> times;
  for (int k = 0; k < kRepeats; ++k) {
    const auto start = std::chrono::steady_clock::now();
    if (!work()) return -1;
    times.push_back(seconds_since(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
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
  if (!bench::build_bench_archive(stick,
                                  {kDrives, kRunsPerDrive, kFirstRunDefects, kGrowthPerRun})) {
    return 1;
  }
  auto from = qrxreport::open_archive(stick, qrxreport::ArchiveAccess::kRead, &error);
  const auto start = std::chrono::steady_clock::now();
  auto to = qrxreport::open_archive(argv[1], qrxreport::ArchiveAccess::kWrite, &error);
  qrxreport::SyncResult result;
  if (!from || !to || !qrxreport::sync_archives(from.get(), to.get(), &result, &error)) {
    std::fprintf(stderr, "sync: %s\n", error.c_str());
    return 1;
  }
  const double sync_s = seconds_since(start);
  fs::remove_all(name);
  std::printf("sync of %d runs into PostgreSQL: %.2f s (goal < %.0f s), %llu new\n",
              kDrives * kRunsPerDrive, sync_s, kSyncGoalSeconds,
              static_cast<unsigned long long>(result.added));

  qrxreport::PgConnection filler;
  if (!filler.connect(argv[1], &error) || !filler.exec(kFill, &error)) {
    std::fprintf(stderr, "fill: %s\n", error.c_str());
    return 1;
  }
  size_t history_runs = 0;
  const double history_s = median_seconds([&] {
    std::vector<qrxreport::DriveRuns> runs;
    if (!to->runs_of("BENCH1005", &runs, &error) || runs.empty()) return false;
    history_runs = runs[0].runs.size();
    return true;
  });
  size_t drives = 0;
  const double drives_page_s = median_seconds([&] {
    std::vector<qrxreport::DriveRow> rows;
    if (!qrxreport::drive_rows(to.get(), &rows, &error)) return false;
    drives = rows.size();
    return !qrxreport::drives_page(rows, "", 1).empty();
  });
  if (history_s < 0 || drives_page_s < 0) {
    std::fprintf(stderr, "reading: %s\n", error.c_str());
    return 1;
  }
  std::printf("history of one drive (%zu runs) among 100,900 runs: %.1f ms (goal < %.0f ms)\n",
              history_runs, history_s * 1000, kHistoryGoalSeconds * 1000);
  std::printf("drives page of %zu drives: %.1f ms (goal < %.0f ms)\n", drives, drives_page_s * 1000,
              kDrivesPageGoalSeconds * 1000);
  return sync_s < kSyncGoalSeconds && history_s < kHistoryGoalSeconds &&
                 drives_page_s < kDrivesPageGoalSeconds
             ? 0
             : 1;
}
