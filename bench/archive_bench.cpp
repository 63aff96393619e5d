// qrxreport's archive: how long `qrxreport archive` takes for a run of 65,534 records, how long
// `qrxreport history` takes over an archive of 10,000 runs of 100 drives, and how large that
// archive is. Wall times of whole processes, the median of several.
// Usage: qrxreport_archive_bench [QRXSIM QRXREPORT]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_archive.h"
#include "sim/drive/log_image.h"
#include "tools/qrxreport/report_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMostRecords = 65534;
constexpr double kImportGoalSeconds = 0.5;
constexpr double kHistoryGoalSeconds = 0.1;
constexpr int kDrives = 100;
constexpr int kRunsPerDrive = 100;
// Each drive's first run holds this many defects, and every later run two more.
constexpr int kFirstRunDefects = 100;
constexpr int kGrowthPerRun = 2;
constexpr int kRepeats = 7;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// qrxreport's statuses for a run it read: its files agree, findings, or (as for the run of the
// most records, whose keys are not all sorted) a partial run.
bool read_the_run(int status) {
  return status == qrxreport::exit_status::kAgree || status == qrxreport::exit_status::kFindings ||
         status == qrxreport::exit_status::kPartial;
}

// Wall time of a shell command; its output is thrown away.
double timed(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system((command + " > /dev/null").c_str());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status == -1 || !WIFEXITED(status) || !read_the_run(WEXITSTATUS(status))) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return seconds;
}

std::string quoted(const std::string& text) {
  return "'" + text + "'";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string qrxsim = fs::absolute(argc > 2 ? argv[1] : QRXSIM_PATH).string();
  const std::string qrxreport = fs::absolute(argc > 2 ? argv[2] : QRXREPORT_PATH).string();
  char name[] = "/tmp/qrx_archive_bench_XXXXXX";
  if (mkdtemp(name) == nullptr) return 1;
  const fs::path dir = name;

  // A run of the most records a log can hold, all distinct, made by the program on the simulator.
  fs::create_directories(dir / "run" / "defects");
  sim::LogImageBuilder log;
  log.marker(sim::LogImageBuilder::kStateRecorded, sim::LogImageBuilder::kStepAllPassed);
  for (int k = 0; k < kMostRecords; ++k) log.add(uint64_t{0x1000} * k + 77, uint8_t(k % 7));
  if (!sim::write_image_file((dir / "run" / "image.bin").string(), log.build())) return 1;
  timed("cd " + quoted((dir / "run").string()) + " && " + quoted(qrxsim) +
        " --headless --image image.bin --keys esc 2> /dev/null");
  const std::string run_dir = (dir / "run" / "defects").string();

  std::vector<double> fresh, checked_only;
  for (int k = 0; k < kRepeats; ++k) {
    const std::string db = (dir / ("import" + std::to_string(k) + ".db")).string();
    fresh.push_back(timed(quoted(qrxreport) + " archive " + quoted(db) + " " + quoted(run_dir)));
    checked_only.push_back(timed(quoted(qrxreport) + " " + quoted(run_dir)));
  }

  const std::string big = (dir / "history.db").string();
  const auto build_start = std::chrono::steady_clock::now();
  if (!bench::build_bench_archive(big, {kDrives, kRunsPerDrive, kFirstRunDefects, kGrowthPerRun})) {
    return 1;
  }
  const double build_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - build_start).count();
  std::vector<double> drives, one_drive, into_big;
  for (int k = 0; k < kRepeats; ++k) {
    drives.push_back(timed(quoted(qrxreport) + " history " + quoted(big)));
    one_drive.push_back(timed(quoted(qrxreport) + " history " + quoted(big) + " BENCH1042"));
  }
  // One import into the large archive, whose check reads every page first.
  fs::copy_file(big, dir / "into.db");
  into_big.push_back(timed(quoted(qrxreport) + " archive " + quoted((dir / "into.db").string()) +
                           " " + quoted(run_dir)));

  const double import_s = median(fresh);
  const double history_s = std::max(median(drives), median(one_drive));
  std::printf("archive of a %d-record run into a new database: %.3f s (goal under %.1f s)\n",
              kMostRecords, import_s, kImportGoalSeconds);
  std::printf("  of which reading and checking the run (qrxreport DIR): %.3f s\n",
              median(checked_only));
  std::printf("  its database: %.1f MiB\n",
              static_cast<double>(fs::file_size(dir / "import0.db")) / (1 << 20));
  std::printf("archive of the same run into the archive below: %.3f s\n", into_big[0]);
  std::printf(
      "archive of %d runs of %d drives (%d to %d defects a run): %.1f MiB, built in %.1f s\n",
      kDrives * kRunsPerDrive, kDrives, kFirstRunDefects,
      kFirstRunDefects + kGrowthPerRun * (kRunsPerDrive - 1),
      static_cast<double>(fs::file_size(big)) / (1 << 20), build_seconds);
  std::printf("history, every drive: %.4f s; one drive's %d runs: %.4f s (goal under %.1f s)\n",
              median(drives), kRunsPerDrive, median(one_drive), kHistoryGoalSeconds);
  fs::remove_all(dir);
  const bool met = import_s < kImportGoalSeconds && history_s < kHistoryGoalSeconds;
  std::printf("%s\n", met ? "goals met" : "GOALS MISSED");
  return met ? 0 : 1;
}
