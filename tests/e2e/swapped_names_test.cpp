// Whole runs of qrxsim while PCI_CONF.ADR changes places with a link to a FIFO and an earlier
// defect.txt with a FIFO, as fast as a thread can swap them: every run ends, none opens a FIFO.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/swap_race.h"
#include "tests/support/test_backend.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 200;
// Far beyond a run of the sample log (well under a second): only a run that waits hangs this long.
constexpr int kRunLimitSeconds = 60;
// The statuses a run may end with: complete; FILE CREATE ERROR for defect.txt, its prompt
// answered. Any other (a hang killed by timeout: 124) is a failure.
constexpr int kComplete = 0, kFileFailure = 1;

// The built-in defaults, written out: a run that reads the file and one that finds none alike.
const char kConfig[] =
    "[VEK_50]\r\nQRX_EN=0001\r\nVENDOR=8086\r\nDEVICE=0003\r\nBAR_0=01E8\r\nOFFSET=0206\r\n"
    "PCB_NUM=0003\r\nPCB_REV=0004\r\nPCB_ADR=0200\r\n";

TEST(SwappedNames, NoRunOpensAFifoSwappedInForItsConfigurationOrItsOutput) {
  test_support::ScratchDir dir;
  dir.write("PCI_CONF.ADR", kConfig);
  dir.write("defects/defect.txt", "an earlier run's");
  ASSERT_EQ(mkfifo("fifo", 0666), 0);
  ASSERT_EQ(symlink("fifo", "link"), 0);
  ASSERT_EQ(mkfifo("defects/fifo", 0666), 0);
  test_race::OpenWatch config_fifo((dir.path() / "fifo").string());
  test_race::OpenWatch output_fifo((dir.path() / "defects/fifo").string());
  ASSERT_TRUE(config_fifo.watching() && output_fifo.watching());

  const std::string command = "timeout " + std::to_string(kRunLimitSeconds) + " " + QRXSIM_PATH +
                              " --headless --keys esc </dev/null >/dev/null 2>>stderr.txt";
  int complete = 0, refused = 0;
  {
    test_race::Swapper config(dir.path().string(), "PCI_CONF.ADR", "link");
    test_race::Swapper output((dir.path() / "defects").string(), "defect.txt", "fifo");
    ASSERT_TRUE(config.wait_for_swaps()) << "no swap: " << std::strerror(config.error());
    ASSERT_TRUE(output.wait_for_swaps()) << "no swap: " << std::strerror(output.error());
    for (int run = 0; run < kRuns; ++run) {
      const int wait_status = std::system(command.c_str());
      ASSERT_TRUE(WIFEXITED(wait_status)) << "run " << run;
      const int status = WEXITSTATUS(wait_status);
      ASSERT_TRUE(status == kComplete || status == kFileFailure)
          << "run " << run << ": status " << status << "\n"
          << dir.read("stderr.txt");
      (status == kComplete ? complete : refused)++;
    }
  }
  EXPECT_FALSE(config_fifo.opened()) << "PCI_CONF.ADR's FIFO was opened";
  EXPECT_FALSE(output_fifo.opened()) << "defect.txt's FIFO was opened";
  RecordProperty("complete", complete);
  RecordProperty("refused", refused);
}

}  // namespace
