// docs/qrxreport.md's worked example as a test: qrxlogimage builds two drive images of one
// drive, the second with added defects; qrxsim runs the program on each; qrxreport compares the
// runs, archives both and lists the drive's history. Also qrxlogimage's record list.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/report/command_runner.h"
#include "tests/report/log_fixture.h"
#include "tests/support/test_backend.h"
#include "tools/qrxlogimage/record_list.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

// Drives the built programs through the shell the way a user would, from record lists to drive
// images, simulated runs, comparisons and an archive, and checks their text and exit statuses. The
// fixture's sh() runs each command line in a scratch directory, so relative paths such as
// run1/defects name files made by earlier steps of the same test, and the order of those steps
// matters. The help and overwrite tests use the same fixture. The last test calls the record
// parser directly and looks at the bytes of the image it fills.
class WorkedExample : public ::testing::Test {
 protected:
  // Runs commands in the scratch directory; their output is returned in `out`.
  int sh(const std::string& command, std::string* out = nullptr) {
    // The file is overwritten by each call, so a caller that wants the output must take it through
    // `out` at once. The parentheses put a whole chain of commands under one redirection, with
    // standard error mixed into the same text, and the status is that of the last command that
    // ran.
    const std::string file = (scratch_.path() / "command.out").string();
    const int status = run_shell("cd " + shell_quoted(scratch_.path().string()) + " && (" +
                                 command + ") > " + shell_quoted(file) + " 2>&1");
    if (out != nullptr) *out = read_bytes(file);
    return status;
  }
  static std::string exe(const char* path) { return shell_quoted(path); }
  test_support::ScratchDir scratch_;
};

TEST_F(WorkedExample, TwoRunsOfOneDriveComparedArchivedAndListed) {
  // 40 defects spread over a 160 GB drive; a month later 12 more in zone 24, and one repeated.
  std::string first, second;
  // The step of 7000021 sectors is more than three zones of 2097152, so no two of these defects
  // share a zone. Zone 24 starts at LBA 50331648 and stays empty: i = 7 gives 49012492 and i = 8
  // gives 56012513.
  for (int i = 0; i < 40; ++i) first += std::to_string(7000021 * i + 12345) + " 1\n";
  second = first;
  // The last of these is 52000000 + 4099 * 11 = 52045089, still below the end of zone 24 at
  // 52428799, so all twelve count as growth of one zone.
  for (int i = 0; i < 12; ++i) second += std::to_string(52000000 + 4099 * i) + " 3\n";
  // This repeats the record of i = 0. The second run therefore has 40 + 12 + 1 = 53 records but 52
  // distinct defects, the two numbers the history shows below.
  second += "12345 1\n";
  write_bytes(scratch_.path() / "first.txt", first);
  write_bytes(scratch_.path() / "second.txt", second);
  const std::string image = exe(QRX_QRXLOGIMAGE_BUILT);
  // The first list is given as an operand and the second on standard input, so both ways of
  // reading records are used.
  ASSERT_EQ(sh(image + " first.img first.txt && " + image + " second.img < second.txt"), 0);
  // Both runs share this serial, which makes them runs of one drive for compare and history.
  const std::string sim = exe(QRX_QRXSIM_BUILT) + " --headless --keys esc,esc --serial SIM0000042";
  // Each simulation starts inside its own run directory, so that its files land in that
  // directory's defects folder and the second run does not replace the first.
  ASSERT_EQ(sh("mkdir -p run1/defects run2/defects && cd run1 && " + sim +
               " --image ../first.img --date 2026-11-02 --time 09:15:00 && cd ../run2 && " + sim +
               " --image ../second.img --date 2026-12-07 --time 14:40:30"),
            0);

  const std::string report = exe(QRX_QRXREPORT_BUILT);
  std::string out;
  // Status 1 reports the new defects, not an error. From 2 November 09:15:00 to 7 December
  // 14:40:30 is 35 days and 05:25:30.
  EXPECT_EQ(sh(report + " compare run1/defects run2/defects", &out), 1);
  EXPECT_NE(out.find("Findings in OLD:   none, all five files agree\n"
                     "Findings in NEW:   none, all five files agree\n"
                     "Time between:      35 days 05:25:30\n"
                     "New defects:       12\n"
                     "  LBA 52000000 (0x000003197500), zone 24\n"),
            std::string::npos)
      << out;
  // The repeated LBA 12345 is in both runs and counts once, so 40 defects are unchanged rather
  // than 41.
  EXPECT_NE(out.find("Gone defects:      0\nUnchanged:         40\n"
                     "Grown 1 GB zones (2097152 sectors each):\n"
                     "  zone 24 (LBA 50331648 to 52428799): 0 -> 12 (+12)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(sh(report + " compare run1/defects run1/defects"), 0);
  EXPECT_EQ(sh(report + " compare run2/defects run1/defects"), 0);  // defects only gone

  // The third import offers the second run again. It is recognised, keeps its number 2 and still
  // exits with 0, so repeating an import is no failure. One sh() call holds the whole chain, which
  // is why `out` has all three lines.
  EXPECT_EQ(
      sh(report + " archive drives.db run1/defects && " + report +
             " archive drives.db run2/defects && " + report + " archive drives.db run2/defects",
         &out),
      0);
  EXPECT_EQ(out,
            "qrxreport archive: run1/defects stored in drives.db as run 1\n"
            "qrxreport archive: run2/defects stored in drives.db as run 2\n"
            "qrxreport archive: run2/defects was already stored in drives.db as run 2\n");
  // The first run has no earlier one to be compared with, hence the dash; the second shows its 12
  // new distinct defects.
  EXPECT_EQ(sh(report + " history drives.db SIM0000042", &out), 0);
  EXPECT_NE(out.find("  1       2026-11-02 09:15:00       40        40        -  agree\n"
                     "  2       2026-12-07 14:40:30       53        52      +12  agree\n"),
            std::string::npos)
      << out;

  // The same drive image under another serial: another drive.
  ASSERT_EQ(sh("mkdir -p run3/defects && cd run3 && " + exe(QRX_QRXSIM_BUILT) +
               " --headless --keys esc,esc --serial SIM0000043 --image ../second.img"),
            0);
  // The serial decides before the defects do: without --force the comparison stops with 3. With
  // it, the same twelve added defects give the usual status 1.
  EXPECT_EQ(sh(report + " compare run1/defects run3/defects"), 3);
  EXPECT_EQ(sh(report + " compare run1/defects run3/defects --force"), 1);
}

TEST_F(WorkedExample, HelpTellsEveryCommandsExitStatuses) {
  std::string out;
  EXPECT_EQ(sh(exe(QRX_QRXREPORT_BUILT) + " --help", &out), 0);
  // Read as prose: where the lines break is the layout's business.
  const auto words = [](const std::string& text) {
    std::istringstream in(text);
    std::string word, joined;
    while (in >> word) joined += (joined.empty() ? "" : " ") + word;
    return joined;
  };
  for (const char* part :
       {"Exit status: 0 all files agree and the run is complete, 1 findings, 2 a file cannot "
        "be read or a bad command line, 3 the files agree but the run is partial (more than "
        "12000 records, whose keys are not all sorted; no defect.dft for more than 4000 "
        "keys; or drive commands that failed, from qrxlog-run.json beside the files).",
        "Exit status of compare: 0 no new defects, 1 new defects, 2 a file cannot be read or "
        "a bad command line, 3 different drives (without --force).",
        "Exit status: 0 stored, its files agree; 1 stored with its findings; 2 the run or the "
        "database cannot be read or written (not a database, damaged, read-only, locked too "
        "long), or a bad command line; 3 stored, its files agree but the run is partial.",
        "Exit status: 0 listed, 1 no drive has SERIAL, 2 the database cannot be read or a bad "
        "command line."}) {
    EXPECT_NE(words(out).find(part), std::string::npos) << part;
  }
  // A subcommand's --help prints the same full text as the program's own, so the statuses need
  // checking just once.
  std::string help;
  EXPECT_EQ(sh(exe(QRX_QRXREPORT_BUILT) + " history --help", &help), 0);
  EXPECT_EQ(help, out);
}

// The image is written from scratch, so it must not be the list it is read from, by any name;
// and an empty path names no file (not standard input, not the next operand).
TEST_F(WorkedExample, QrxlogimageNeverWritesOverItsOwnRecords) {
  const std::string list = "100 1\n200 2\n";
  write_bytes(scratch_.path() / "list.txt", list);
  // The two links give the list other names, so comparing path strings would not notice that image
  // and list are one file.
  fs::create_hard_link(scratch_.path() / "list.txt", scratch_.path() / "list-link.txt");
  fs::create_symlink("list.txt", scratch_.path() / "list-symlink.txt");
  const std::string image = exe(QRX_QRXLOGIMAGE_BUILT);
  const struct {
    std::string args;
    const char* reason;
  } cases[] = {
      {"list.txt list.txt", "will not write the image list.txt over the records it reads"},
      {"./list.txt list.txt", "will not write the image ./list.txt over the records it reads"},
      {"list-link.txt list.txt", "will not write the image list-link.txt over the records"},
      {"list-symlink.txt list.txt", "will not write the image list-symlink.txt over the records"},
      {"list.txt < list.txt", "will not write the image list.txt over the records it reads"},
      {"list.txt - < list.txt", "will not write the image list.txt over the records it reads"},
      {"'' list.txt", "an empty path names no file"},
      {"other.img ''", "an empty path names no file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    // Besides the refusal, two things must hold after each case: the list keeps its bytes, and
    // other.img has not been created. The second check relies on the successful run coming after
    // the loop.
    EXPECT_EQ(sh(image + " " + c.args, &out), 2);
    EXPECT_TRUE(out.starts_with(std::string("qrxlogimage: ") + c.reason)) << out;
    EXPECT_EQ(read_bytes(scratch_.path() / "list.txt"), list);
    EXPECT_FALSE(fs::exists(scratch_.path() / "other.img"));
  }
  // Reading through a link is fine when the image is another file. Two records take one sector
  // each after two leading sectors, which makes four.
  EXPECT_EQ(sh(image + " other.img list-link.txt"), 0);
  EXPECT_EQ(fs::file_size(scratch_.path() / "other.img"), 4u * 512u);
}

// STEP and OTHER may be left out, numbers may be decimal or hexadecimal, and # starts a comment.
// The limits are tried on both sides: 281474976710655 is 2^48 - 1 and accepted, one more is
// refused, as is 256 for a byte. An error names the line and quotes it.
TEST(QrxlogimageRecords, LinesOfRecordsAndTheirErrors) {
  const struct {
    const char* text;
    size_t records;
    std::string error;
  } cases[] = {
      {"", 0, ""},
      {"# a comment only\n\n   \n", 0, ""},
      {"5\n0x10 0x03\n281474976710655 255 0x7F # the highest LBA\n", 3, ""},
      {"5 1 2 3\n", 0,
       "line 1: expected \"LBA [STEP [OTHER]]\", an LBA below 2^48 and bytes, found "
       "\"5 1 2 3\""},
      {"5\n281474976710656\n", 0,
       "line 2: expected \"LBA [STEP [OTHER]]\", an LBA below 2^48 "
       "and bytes, found \"281474976710656\""},
      {"5 256\n", 0,
       "line 1: expected \"LBA [STEP [OTHER]]\", an LBA below 2^48 and bytes, found "
       "\"5 256\""},
      {"0x\n", 0,
       "line 1: expected \"LBA [STEP [OTHER]]\", an LBA below 2^48 and bytes, found "
       "\"0x\""},
      {"-3\n", 0,
       "line 1: expected \"LBA [STEP [OTHER]]\", an LBA below 2^48 and bytes, found "
       "\"-3\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    sim::LogImageBuilder image;
    std::string error;
    EXPECT_EQ(qrxlogimage::read_records(in, &image, &error), c.error.empty());
    EXPECT_EQ(error, c.error);
    // The count is compared for accepted lists alone; the 0 beside an error is not checked.
    if (c.error.empty()) {
      EXPECT_EQ(image.record_count(), c.records);
    }
  }
  // The records land in their sectors as the drive keeps them.
  std::istringstream in("0x123456789ABC 0x07 0x2A\n");
  sim::LogImageBuilder image;
  std::string error;
  ASSERT_TRUE(qrxlogimage::read_records(in, &image, &error));
  const std::vector<uint8_t> bytes = image.build();
  ASSERT_EQ(bytes.size(), 3u * 512);
  // The record starts at the third sector, byte 1024. The low 32 bits of the LBA come first,
  // highest byte leading, then its upper 16 bits. The last two bytes are OTHER and then STEP, the
  // reverse of their order in the list.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1024, bytes.begin() + 1032),
            (std::vector<uint8_t>{0x56, 0x78, 0x9A, 0xBC, 0x12, 0x34, 0x2A, 0x07}));
  EXPECT_EQ(bytes[512], 3);  // header word 0: the record count plus 2
}

}  // namespace
}  // namespace report_test
