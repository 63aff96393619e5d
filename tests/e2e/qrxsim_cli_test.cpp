// qrxsim's own command line: bad options are refused before anything runs, and a key prompt that
// no one can answer ends the run instead of hanging it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/protocol_summary.h"

namespace {

namespace fs = std::filesystem;

// Far beyond any run here, even under valgrind: only a run blocked for good takes this long.
constexpr int kRunLimitSeconds = 600;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class QrxsimCli : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/qrx_cli_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    fs::create_directory(dir_ / "defects");
  }
  void TearDown() override { fs::remove_all(dir_); }

  Result run(const std::string& arguments) {
    // Bounded: a run that blocks (on a FIFO, say) ends with the status of timeout, 124.
    const std::string command = "cd " + dir_.string() + " && timeout " +
                                std::to_string(kRunLimitSeconds) + " " + QRXSIM_PATH + " " +
                                arguments + " </dev/null >out.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(dir_ / "out.txt");
    r.err = slurp(dir_ / "err.txt");
    return r;
  }

  static std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  bool defects_empty() const { return fs::is_empty(dir_ / "defects"); }

  fs::path dir_;
};

TEST_F(QrxsimCli, BadOptionsAreRefusedWithOneLineAndNothingRuns) {
  const struct {
    const char* arguments;
    const char* named;  // what the message must name
  } cases[] = {
      {"--bogus", "--bogus"},
      {"stray", "stray"},
      {"--cards 5", "--cards"},
      {"--cards", "needs a value"},
      {"--cards=two", "two"},
      {"--headless=1", "takes no value"},
      {"--keys esc,zz", "zz"},
      {"--date 2004-13-01", "2004-13-01"},
      {"--date 2004-02", "2004-02"},
      {"--time 24:00:00", "24:00:00"},
      {"--board-status 0x100", "0x100"},
      {"--drive-error-lba 5", "LBA:ERROR"},
      {"--disk-full-after -1", "-1"},
      {"--image no-such-image.img", "no-such-image.img"},
      // Impossible calendar dates, and numbers other than decimal in a date or a time.
      {"--date 2004-02-30", "2004-02-30"},
      {"--date 2003-02-29", "2003-02-29"},
      {"--date 2100-02-29", "2100-02-29"},
      {"--date 2004-04-31", "2004-04-31"},
      {"--date 0x7d4-02-03", "0x7d4-02-03"},
      {"--date 2004-0x2-03", "2004-0x2-03"},
      {"--time 0x9:05:07", "0x9:05:07"},
      // What is no drive image: read as zeros it would give 65,534 junk records.
      {"--image .", "neither a regular file nor a block device"},
      {"--image /dev/zero", "neither a regular file nor a block device"},
      {"--image fifo", "neither a regular file nor a block device"},
      {"--image empty.img", "holds 0 bytes; it needs at least 1024"},
      {"--image short.img", "holds 1023 bytes; it needs at least 1024"},
      {"--c-drive short.img", "'short.img' is not a directory"},
      {"--c-drive no-such-dir", "no-such-dir"},
      // A screen that cannot be written is refused before the run, not reported after it.
      {"--screen no-such-dir/screen.txt", "no-such-dir/screen.txt"},
      {"--screen defects", "defects"},
      {"--screen fifo", "fifo"},
      {"--screen /dev/null", "not a regular file"},
      // An empty path names nothing, not the current directory.
      {"--image ''", "an empty path names no file"},
      {"--screen ''", "an empty path names no file"},
      {"--c-drive ''", "an empty path names no file"},
  };
  std::ofstream(dir_ / "empty.img");
  std::ofstream(dir_ / "short.img", std::ios::binary) << std::string(1023, '\0');
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0666), 0);
  for (const auto& c : cases) {
    const Result r = run(std::string("--headless --screen screen.txt ") + c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_EQ(r.err.rfind("qrxsim: ", 0), 0u) << c.arguments << ": " << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.arguments << ": " << r.err;
    EXPECT_NE(r.err.find("Try 'qrxsim --help'"), std::string::npos) << c.arguments;
    EXPECT_EQ(r.err.find("simulated card time"), std::string::npos) << "it ran: " << c.arguments;
    EXPECT_FALSE(test_support::protocol_violations(r.err).has_value()) << c.arguments;
    EXPECT_FALSE(fs::exists(dir_ / "screen.txt")) << c.arguments;
    EXPECT_TRUE(defects_empty()) << c.arguments;
  }
}

// The screen is written last, over whatever its name holds: it must not be one of the files that
// the run itself reads or writes, by any name, nor make the target of a symlink to nothing.
TEST_F(QrxsimCli, TheScreenNeverTakesThePlaceOfTheRunsOwnFiles) {
  const std::string image(1024, '\x5A');
  std::ofstream(dir_ / "drive.img", std::ios::binary) << image;
  std::ofstream(dir_ / "PCI_CONF.ADR") << "[VEK_50]\nQRX_EN=0\n";
  fs::create_directory(dir_ / "c");
  std::ofstream(dir_ / "c" / "PCI_CONF.ADR") << "[VEK_50]\n";
  std::ofstream(dir_ / "defects" / "defect.txt") << "an earlier run's list";
  fs::create_symlink("drive.img", dir_ / "image-link");
  fs::create_hard_link(dir_ / "drive.img", dir_ / "image-hard-link");
  fs::create_symlink("no-such-target", dir_ / "dangling");
  const struct {
    const char* screen;
    const char* named;  // what the message must name
  } cases[] = {
      {"drive.img", "'drive.img', one of the run's own files"},
      {"./drive.img", "'drive.img', one of the run's own files"},
      {"image-link", "'drive.img', one of the run's own files"},
      {"image-hard-link", "'drive.img', one of the run's own files"},
      {"PCI_CONF.ADR", "'PCI_CONF.ADR', one of the run's own files"},
      {"pci_conf.adr", "'PCI_CONF.ADR', one of the run's own files"},
      {"c/PCI_CONF.ADR", "'c/PCI_CONF.ADR', one of the run's own files"},
      {"defects/defect.txt", "'defects/defect.txt', one of the run's own files"},
      {"defects/DEFECT.BIN", "'defects/defect.bin', one of the run's own files"},
      {"defects/../defects/sorted.txt", "'defects/sorted.txt', one of the run's own files"},
      {"defects/qrxlog-run.json", "'defects/qrxlog-run.json', one of the run's own files"},
      {"dangling", "a symbolic link to a file that does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    const Result r = run(std::string("--headless --image drive.img --c-drive c --screen ") +
                         c.screen + " --keys esc");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("qrxsim: option --screen: cannot write the screen to '" +
                         std::string(c.screen) + "': "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("simulated card time"), std::string::npos) << "it ran";
    EXPECT_EQ(slurp(dir_ / "drive.img"), image);
    EXPECT_EQ(slurp(dir_ / "PCI_CONF.ADR"), "[VEK_50]\nQRX_EN=0\n");
    EXPECT_EQ(slurp(dir_ / "defects" / "defect.txt"), "an earlier run's list");
    EXPECT_FALSE(fs::exists(dir_ / "no-such-target"));
    EXPECT_FALSE(fs::exists(dir_ / "defects" / "defect.bin"));
    EXPECT_FALSE(fs::exists(dir_ / "defects" / "DEFECT.BIN"));
  }
}

TEST_F(QrxsimCli, ALeapDayIsADateAndAnEarlierScreenStaysWhenAnotherOptionIsBad) {
  std::ofstream(dir_ / "screen.txt") << "earlier screen";
  EXPECT_EQ(run("--headless --screen screen.txt --date 2004-02-29 --image .").status, 2);
  EXPECT_EQ(slurp(dir_ / "screen.txt"), "earlier screen");
  const Result leap = run("--headless --screen screen.txt --date 2000-02-29 --keys esc");
  EXPECT_EQ(leap.status, 0) << leap.err;
  EXPECT_NE(slurp(dir_ / "screen.txt").find("Created."), std::string::npos);
}

TEST_F(QrxsimCli, AKeyPromptWithNoKeysLeftEndsTheRunWithStatus3) {
  fs::remove(dir_ / "defects");  // the failure exit will ask for <ESC>
  const Result none = run("--headless --screen screen.txt");
  EXPECT_EQ(none.status, 3);
  EXPECT_TRUE(test_support::no_protocol_violations(none.err));
  EXPECT_NE(none.err.find("key script is used up"), std::string::npos) << none.err;
  EXPECT_NE(slurp(dir_ / "screen.txt").find("FILE CREATE ERROR"), std::string::npos)
      << "the screen as it stood at the prompt";

  const Result too_few = run("--headless --keys x,y");
  EXPECT_EQ(too_few.status, 3) << "x and y do not answer the prompt, and then none is left";
  EXPECT_TRUE(test_support::no_protocol_violations(too_few.err));
  EXPECT_EQ(run("--headless --keys x,esc").status, 1) << "the failure exit's own status";
}

// A drive whose status latch is stuck at "ready, data requested" tells the program to go on while
// the drive is still busy: the program's commands and data reads then break the drive's rules.
// The summary counts them all and lists the first ten; the run ends with status 8 although the
// program itself ends with its failure exit (status 1), at the first write of a full disk.
TEST_F(QrxsimCli, ProtocolViolationsAreListedAndEndTheRunWithStatus8) {
  const Result r = run("--headless --keys esc --drive-status-stuck 0x58 --disk-full-after 0");
  EXPECT_EQ(r.status, 8) << r.err;
  const std::optional<uint64_t> count = test_support::protocol_violations(r.err);
  ASSERT_TRUE(count.has_value()) << r.err;
  ASSERT_GT(*count, 10u);
  std::istringstream lines(r.err.substr(r.err.find("protocol violations: ")));
  std::string line;
  std::getline(lines, line);
  std::vector<std::string> listed;
  while (std::getline(lines, line)) listed.push_back(line);
  ASSERT_EQ(listed.size(), 11u) << r.err;
  for (size_t k = 0; k < 10; ++k) {
    EXPECT_EQ(listed[k].rfind("  ", 0), 0u) << listed[k];
    EXPECT_NE(listed[k].find(" s drive "), std::string::npos) << listed[k];
  }
  // The second reset's registers are written while the first still seeks: the first breaches
  // of the run, then its command.
  EXPECT_NE(listed[0].find("drive register-write-during-command: register 1 <- 0x00"),
            std::string::npos)
      << listed[0];
  EXPECT_NE(listed[5].find("drive command-while-busy: command 0x10"), std::string::npos)
      << listed[5];
  EXPECT_EQ(listed[10], "  ... and " + std::to_string(*count - 10) + " more");
  EXPECT_NE(r.err.find("simulated card time: "), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "defects" / "defect.bin")) << "the program ran to its failure exit";
}

// A configuration whose board is not the simulated one is no fault of the program: each mismatch
// is said on a line of its own, no protocol violation is counted, and the status is 12, whatever
// the program made of the board's refusal. Only the whole value 0 of PCB_REV is revision 0: 0x100
// sends 0 in the frame and gets no 8 s, which a revision 0 board shows as the same mismatch.
TEST_F(QrxsimCli, AConfigurationForAnotherBoardEndsTheRunWithStatus12) {
  struct Case {
    std::string config_keys;  // what PCI_CONF.ADR says of the board, beyond the defaults
    std::string options;
    std::string mismatch;
  };
  const Case cases[] = {
      {"PCB_NUM=0005\r\nPCB_REV=0004\r\nPCB_ADR=0200\r\n", "", "board board-number: "},
      {"PCB_NUM=0003\r\nPCB_REV=0004\r\nPCB_ADR=0200\r\n", "--board-address 0x0300",
       "board board-address: "},
      {"PCB_NUM=0003\r\nPCB_REV=0100\r\nPCB_ADR=0200\r\n", "--board-revision 0",
       "board revision-zero-wait: "},
  };
  for (const Case& c : cases) {
    std::ofstream(dir_ / "PCI_CONF.ADR", std::ios::binary)
        << "[VEK_50]\r\nQRX_EN=0001\r\nVENDOR=8086\r\nDEVICE=0003\r\nBAR_0=01E8\r\n"
           "OFFSET=0206\r\n"
        << c.config_keys;
    const Result r = run("--headless --keys esc,esc,esc,esc " + c.options);
    EXPECT_EQ(r.status, 12) << r.err;
    EXPECT_TRUE(test_support::no_protocol_violations(r.err));
    EXPECT_NE(r.err.find("\nqrxsim: configuration mismatch: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.mismatch), std::string::npos) << r.err;
  }
}

TEST_F(QrxsimCli, HelpListsEveryOptionAndRunsNothing) {
  const Result r = run("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--image",
                             "--model",
                             "--serial",
                             "--keys",
                             "--date",
                             "--time",
                             "--screen",
                             "--headless",
                             "--cards",
                             "--c-drive",
                             "--realtime",
                             "--board-silent",
                             "--board-status",
                             "--drive-busy",
                             "--drive-not-ready",
                             "--drive-error-lba",
                             "--drive-busy-us",
                             "--drive-capacity",
                             "--drive-status-stuck",
                             "--personality",
                             "--disk-full-after"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
  EXPECT_TRUE(defects_empty());
  // The footer names every status qrxsim can end with, the program's and its own.
  const size_t footer = r.out.find("\nExit status: ");
  ASSERT_NE(footer, std::string::npos) << r.out;
  const std::string statuses = r.out.substr(footer);
  for (const char* status :
       {" 0 complete", " 1 after a file failure", " 9 read with\nerrors", " 10 nothing read",
        " 130 stopped by Ctrl+C", "\n2 for a bad option", " 3 when the program waits for a key",
        " 8 when\na simulated device recorded protocol violations"}) {
    EXPECT_NE(statuses.find(status), std::string::npos) << status << " in" << statuses;
  }
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// docs/simulator.md shows the help as qrxsim prints it: its copy, indented four spaces, follows the
// line that introduces it and ends at the first line that is not indented.
TEST_F(QrxsimCli, TheSimulatorDocumentShowsTheHelpAsItIs) {
  const std::string document = slurp(fs::path(QRX_SOURCE) / "docs" / "simulator.md");
  const std::string intro = "`qrxsim --help` lists every option with its default:\n\n";
  const size_t at = document.find(intro);
  ASSERT_NE(at, std::string::npos) << "docs/simulator.md no longer introduces the help";
  std::istringstream lines(document.substr(at + intro.size()));
  std::string copy;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && !line.starts_with("    ")) break;
    copy += (line.empty() ? line : line.substr(4)) + "\n";
  }
  while (copy.ends_with("\n\n")) copy.pop_back();
  const Result r = run("--help");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(copy, r.out);
}

}  // namespace
