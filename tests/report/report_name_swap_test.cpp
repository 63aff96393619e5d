// The swap loop: while another thread exchanges an input's name with a FIFO's again and again,
// qrxreport on the run's folder and on its archive, and qrxsim on a drive image, run 200 times
// each. None may hang, and the FIFO is never opened: each name is looked at without opening it,
// and only the very file looked at is opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sim/drive/log_image.h"
#include "tests/report/bounded_run.h"
#include "tests/report/command_runner.h"
#include "tests/report/log_fixture.h"
#include "tests/support/swap_race.h"
#include "tests/support/test_backend.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 200;
// Far beyond a run of either tool on these few records, even under valgrind: only a run blocked
// on the FIFO takes so long.
constexpr std::chrono::seconds kBound{60};

class NameSwapLoop : public ::testing::Test {
 protected:
  // Runs `argv` in `dir` kRuns times while `name` and a FIFO beside it swap names, standard error
  // appended to err(); returns how often each exit status came. The FIFO is never opened.
  std::map<int, int> statuses_while_swapped(const fs::path& name,
                                            const std::vector<std::string>& argv,
                                            const fs::path& dir) {
    const fs::path fifo = name.parent_path() / "fifo";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    test_race::OpenWatch watch(fifo.string());
    EXPECT_TRUE(watch.watching());
    std::map<int, int> statuses;
    {
      const test_race::Swapper swapper(name.parent_path().string(), name.filename().string(),
                                       fifo.filename().string());
      for (int k = 0; k < kRuns; ++k) ++statuses[run_bounded(argv, dir, err(), kBound)];
      EXPECT_GT(swapper.swaps(), 0);
    }
    EXPECT_FALSE(watch.opened()) << "the FIFO was opened";
    // The watch sees an open that is made.
    close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_TRUE(watch.opened());
    EXPECT_EQ(statuses.count(kHung), 0u) << statuses[kHung] << " runs hung on the FIFO";
    return statuses;
  }
  // The file read, or the FIFO refused with `reason`: nothing else.
  void expect_read_or_refused(const std::map<int, int>& statuses, const std::string& reason) {
    for (const auto& [status, count] : statuses) {
      EXPECT_TRUE(status == 0 || status == 2) << status << " (" << count << " runs)";
    }
    const std::string refusals = read_bytes(err());
    EXPECT_EQ(count_of(refusals, "qrxreport: "), count_of(refusals, reason)) << refusals;
  }
  fs::path err() const { return scratch_.path() / "err"; }
  test_support::ScratchDir scratch_;
};

// Each of the run's files is read by one function; defect.bin is the first.
TEST_F(NameSwapLoop, QrxreportNeverOpensAFifoSwappedForOneOfTheRunsFiles) {
  FixtureRun run;
  for (uint64_t k = 0; k < 10; ++k) run.records.push_back({700 + 5 * k, 1});
  const fs::path dir = scratch_.path() / "run";
  write_files(dir, render(run));
  expect_read_or_refused(
      statuses_while_swapped(dir / "defect.bin", {QRX_QRXREPORT_BUILT, dir.string()}, dir),
      ": not a regular file\n");
}

TEST_F(NameSwapLoop, QrxreportNeverOpensAFifoSwappedForItsArchive) {
  FixtureRun run;
  for (uint64_t k = 0; k < 10; ++k) run.records.push_back({300 + 7 * k, 1});
  write_files(scratch_.path() / "run", render(run));
  const std::string db = (scratch_.path() / "archive.db").string();
  ASSERT_EQ(qrxreport_in_process({"archive", db, (scratch_.path() / "run").string()}).status, 0);
  expect_read_or_refused(
      statuses_while_swapped(db, {QRX_QRXREPORT_BUILT, "history", db, "FX123456"}, scratch_.path()),
      ": cannot open it: not a regular file\n");
}

TEST_F(NameSwapLoop, QrxsimNeverOpensAFifoSwappedForItsDriveImage) {
  sim::LogImageBuilder image;
  image.marker(sim::LogImageBuilder::kStateRecorded, sim::LogImageBuilder::kStepAllPassed);
  for (uint64_t k = 0; k < 10; ++k) image.add(900 + 3 * k, 1, 0);
  const fs::path image_path = scratch_.path() / "drive.img";
  ASSERT_TRUE(sim::write_image_file(image_path.string(), image.build()));
  fs::create_directories(scratch_.path() / "defects");
  statuses_while_swapped(
      image_path, {QRX_QRXSIM_BUILT, "--headless", "--keys", "esc,esc", "--image", "drive.img"},
      scratch_.path());
}

}  // namespace
}  // namespace report_test
