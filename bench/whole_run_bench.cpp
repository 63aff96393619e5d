// One whole qrxsim run on a 12,000-record log: host wall and CPU time, peak memory of the
// qrxsim process, and the time the same run would take on the card (what qrxsim reports).
// Usage: qrxsim_whole_run_bench [QRXSIM] [RECORDS]
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sim/drive/log_image.h"

namespace {

// Both goals are only printed beside the measurements; the exit status depends on the child alone.
constexpr double kCpuShareGoal = 0.05;
constexpr double kPeakMemoryGoalMiB = 8.0;

double seconds(const timeval& tv) {
  return tv.tv_sec + tv.tv_usec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // Made absolute here because the child changes directory before execl, where a relative path
  // would no longer resolve.
  const std::string qrxsim = std::filesystem::absolute(argc > 1 ? argv[1] : QRXSIM_PATH).string();
  const int records = argc > 2 ? std::atoi(argv[2]) : 12000;

  char name[] = "/tmp/qrx_bench_XXXXXX";
  if (mkdtemp(name) == nullptr) return 1;
  const std::filesystem::path dir = name;
  std::filesystem::create_directory(dir / "defects");

  // Distinct keys, descending, so the sort moves every one of them.
  sim::LogImageBuilder log;
  log.marker(sim::LogImageBuilder::kStateRecorded, sim::LogImageBuilder::kStepAllPassed);
  // For 12,000 records the low 32 bits fall from 0x2EE0000 to 0x1000.
  for (int k = 0; k < records; ++k) log.add((uint64_t{2} << 32) + 0x1000ull * (records - k));
  if (!sim::write_image_file((dir / "image.bin").string(), log.build())) return 1;

  // Started before fork, so the wall time includes creating the process and loading the program.
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    // The simulated card time is read back from this file once the child has ended.
    if (freopen("stderr.txt", "w", stderr) == nullptr) _exit(127);
    execl(qrxsim.c_str(), qrxsim.c_str(), "--headless", "--image", "image.bin", "--keys", "esc",
          static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit keeps the child from flushing stdio buffers copied from
    // the parent or running its exit handlers.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 returns the usage of this one child together with its status, so the parent's own work
  // on the image is not counted.
  wait4(child, &status, 0, &usage);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::ifstream err(dir / "stderr.txt");
  const std::string report(std::istreambuf_iterator<char>(err), {});
  const std::string tag = "simulated card time: ";
  const size_t at = report.find(tag);
  // atof stops at the first character after the number. Without the tag the value is 0, which also
  // suppresses the share line below and its division.
  const double card = at == std::string::npos ? 0.0 : std::atof(report.c_str() + at + tag.size());
  // The report is already in memory, so the directory can go.
  std::filesystem::remove_all(dir);

  const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  const double peak_mib = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
  std::printf("records:             %d\n", records);
  std::printf("exit status:         %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::printf("host wall time:      %.3f s\n", wall);
  std::printf("host CPU time:       %.3f s\n", cpu);
  std::printf("peak memory:         %.2f MiB (goal < %.0f MiB)\n", peak_mib, kPeakMemoryGoalMiB);
  std::printf("simulated card time: %.2f s\n", card);
  if (card > 0) {
    std::printf("CPU / card time:     %.2f %% (goal < %.0f %%)\n", 100 * cpu / card,
                100 * kCpuShareGoal);
  }
  // A child ended by a signal gives 1 here, as does any nonzero exit status.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
