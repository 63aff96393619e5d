// The whole conversion through the qrxsim executable on every combination of a drive personality
// and a count-hold personality, and on each of the card's other personalities: the same five
// files as on the default machine, exit status 0, and no protocol violation or configuration
// mismatch. A plausible device on which the program fails is a finding about the program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/drive/log_image.h"
#include "tests/support/protocol_summary.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFiles[] = {"defect.bin", "defect.txt", "sorted.txt", "sorted.bin",
                                  "defect.dft"};
// Distinct keys in descending order, a few repeated, so that the sort and its marks have work.
constexpr int kRecords = 400;
constexpr int kComplete = 0;

const std::vector<std::string> kDrives = {"", "ata-fast", "ata-era", "dsc-clears-on-error"};
const std::vector<std::string> kCountHolds = {"count-frozen", "latch-only"};
const std::vector<std::string> kCardsOthers = {"board-fast", "board-slow", "bios-unassigned"};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct WholeRun {
  int status = -1;
  std::string stderr_text;
  std::vector<std::string> files;
};

class PersonalityMatrix : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char name[] = "/tmp/qrx_matrix_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    sim::LogImageBuilder log;
    for (int i = 0; i < kRecords; ++i) {
      log.add(0x123456789ull - 0x1000ull * (i % 350), static_cast<uint8_t>(i));
    }
    ASSERT_TRUE(sim::write_image_file((dir_ / "image.bin").string(), log.build()));
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // One whole run with the personalities given, in this order.
  static WholeRun run(const std::vector<std::string>& personalities) {
    const fs::path work = dir_ / "run";
    fs::remove_all(work);
    fs::create_directories(work / "defects");
    std::string command = "cd " + work.string() + " && " + QRXSIM_PATH +
                          " --headless --image ../image.bin --date 2004-02-03 --time 09:05:07";
    for (const std::string& p : personalities) {
      if (!p.empty()) command += " --personality " + p;
    }
    command += " 2>stderr.txt";
    const int raw = std::system(command.c_str());
    WholeRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.stderr_text = slurp(work / "stderr.txt");
    for (const char* file : kFiles) r.files.push_back(slurp(work / "defects" / file));
    return r;
  }

  static void expect_as_the_default(const std::vector<std::string>& personalities) {
    static const WholeRun usual = run({});
    ASSERT_EQ(usual.status, kComplete) << usual.stderr_text;
    const WholeRun r = run(personalities);
    EXPECT_EQ(r.status, kComplete) << r.stderr_text;
    EXPECT_TRUE(test_support::no_protocol_violations(r.stderr_text)) << r.stderr_text;
    EXPECT_EQ(r.stderr_text.find("configuration mismatch"), std::string::npos) << r.stderr_text;
    for (size_t k = 0; k < std::size(kFiles); ++k) {
      // Compared whole, but not shown: a file is some kilobytes.
      EXPECT_TRUE(r.files[k] == usual.files[k]) << kFiles[k];
    }
  }

  static fs::path dir_;
};

fs::path PersonalityMatrix::dir_;

TEST_F(PersonalityMatrix, EveryDriveWithEveryCountHoldGivesTheDefaultsFiles) {
  for (const std::string& drive : kDrives) {
    for (const std::string& hold : kCountHolds) {
      SCOPED_TRACE("drive " + (drive.empty() ? std::string("default") : drive) + ", " + hold);
      expect_as_the_default({drive, hold});
    }
  }
}

TEST_F(PersonalityMatrix, TheCardsOtherPersonalitiesGiveTheDefaultsFiles) {
  for (const std::string& card : kCardsOthers) {
    for (const std::string& drive : {std::string(), std::string("ata-era")}) {
      SCOPED_TRACE(card + (drive.empty() ? "" : ", " + drive));
      expect_as_the_default({card, drive});
    }
  }
}

}  // namespace
