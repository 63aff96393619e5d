// The checker on hand-made files: runs whose files all agree, and damaged copies, each with the
// precise findings it must draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/report/damage_cases.h"
#include "tests/report/log_fixture.h"
#include "tests/support/test_backend.h"
#include "tools/qrxreport/check/checks.h"
#include "tools/qrxreport/read/log_files.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

// Gives the checker's findings for the files in `dir` as text, in the order the checker returns
// them. ASSERT_ macros cannot be used in a function that returns a value, so a failed read is
// recorded and the function carries on.
std::vector<std::string> finding_lines(const fs::path& dir) {
  qrxreport::LogFiles files;
  std::string error;
  EXPECT_TRUE(qrxreport::read_log_files(dir.string(), &files, &error)) << error;
  std::vector<std::string> lines;
  for (const auto& f : qrxreport::check_log(files)) lines.push_back(qrxreport::finding_line(f));
  return lines;
}

// The rest of the run keeps the fixture's defaults, which a test may then change one at a time.
FixtureRun run_of(std::vector<FixtureRecord> records) {
  FixtureRun run;
  run.records = std::move(records);
  return run;
}

// `count` records with ascending distinct keys, zone by zone.
std::vector<FixtureRecord> ascending(size_t count) {
  std::vector<FixtureRecord> records;
  // The step of 4099 keeps the keys ascending and distinct: 256, 4355, 8454 and so on. The second
  // value cycles through 0 to 4.
  for (size_t i = 0; i < count; ++i) records.push_back({0x100 + 4099 * i, uint8_t(i % 5)});
  return records;
}

class QrxreportChecks : public ::testing::Test {
 protected:
  fs::path dir() const { return scratch_.path() / "defects"; }
  test_support::ScratchDir scratch_;
};

TEST_F(QrxreportChecks, RunsWhoseFilesAgreeDrawNoFinding) {
  FixtureRun current_step = run_of(base_records());
  current_step.header_step = 0x30;
  FixtureRun no_state = run_of(base_records());
  no_state.state_marker = 0x00;
  // Five records with three distinct keys, yet 4 sorted ones are expected: with 0xFFFFFFFF among
  // them, the sorted count is not simply the number of distinct keys.
  FixtureRun all_ff = run_of({{0xFFFFFFFF}, {0x5}, {0xFFFFFFFF}, {0x5}, {0xFF000000}});
  // The sizes sit on either side of two limits: defect.dft exists up to 4000 sorted keys, and no
  // more than 12000 records are sorted.
  const struct {
    const char* name;
    FixtureRun run;
    size_t sorted;
    bool dft;
  } cases[] = {
      {"no records", run_of({}), 0, true},
      {"repeats, 0xFF keys, LBAs over 2^32", run_of(base_records()), 5, true},
      {"header with a step other than all passed", current_step, 5, true},
      {"header without the state marker", no_state, 5, true},
      {"keys equal to the duplicate mark", all_ff, 4, true},
      {"4000 keys: dft without filler", run_of(ascending(4000)), 4000, true},
      {"4001 keys: no dft", run_of(ascending(4001)), 4001, false},
      {"12001 records: only 12000 sorted", run_of(ascending(12001)), 12000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FixtureFiles files = render(c.run);
    // The fixture is checked before the checker, so that each case really has the shape its name
    // promises.
    ASSERT_EQ(files.sorted_count, c.sorted);
    ASSERT_EQ(files.has_dft, c.dft);
    // All cases share one directory. A defect.dft left from the 4000-key case would draw a finding
    // in the 4001-key case, so writing a run has to clear it away.
    write_files(dir(), files);
    EXPECT_EQ(finding_lines(dir()), std::vector<std::string>{});
  }
}

TEST_F(QrxreportChecks, EachDamagedCopyDrawsItsFindings) {
  const FixtureFiles good = render(run_of(base_records()));
  for (const DamageCase& c : damage_cases()) {
    SCOPED_TRACE(c.name);
    // Restores all files first, so the damage of one case does not reach the next.
    write_files(dir(), good);
    std::string bytes = read_bytes(dir() / c.file);
    c.damage(bytes);
    write_bytes(dir() / c.file, bytes);
    // The whole list is compared, so an extra finding fails the case just as a missing one does.
    EXPECT_EQ(finding_lines(dir()), c.findings);
  }
}

TEST_F(QrxreportChecks, DftPresenceFollowsTheSortedCount) {
  const FixtureFiles small = render(run_of(base_records()));
  write_files(dir(), render(run_of(ascending(4001))));
  // Puts the file of a 5-key run beside a run of 4001 keys, which must have none.
  write_bytes(dir() / "defect.dft", small.defect_dft);
  EXPECT_EQ(finding_lines(dir()),
            std::vector<std::string>{"defect.dft: presence: expected no file (4001 keys sorted "
                                     "from defect.bin, more than 4000), found a file of 36325 "
                                     "bytes"});

  write_files(dir(), small);
  fs::remove(dir() / "defect.dft");
  EXPECT_EQ(finding_lines(dir()),
            std::vector<std::string>{"defect.dft: presence: expected a file of 36325 bytes (5 "
                                     "keys sorted from defect.bin, at most 4000), found no file"});
}

TEST_F(QrxreportChecks, KeysBeyondTheTwelveThousandthRecordAreNotSorted) {
  // Record 12000 holds the lowest key; a sorted list that took it in is wrong.
  std::vector<FixtureRecord> records = ascending(12000);
  // With indexes from 0, this is record 12000, the first one past the limit.
  records.push_back({0x1});
  write_files(dir(), render(run_of(records)));
  EXPECT_EQ(finding_lines(dir()), std::vector<std::string>{});

  std::vector<FixtureRecord> sorted_all = records;
  // Over reverse iterators the rotation moves the last record to the front and all others back by
  // one. Rendering that order takes 0x1 into the first 12000 and leaves the highest key out, so
  // the count stays 12000 while the keys differ.
  std::rotate(sorted_all.rbegin(), sorted_all.rbegin() + 1, sorted_all.rend());  // 0x1 first
  const FixtureFiles wrong = render(run_of(sorted_all));
  write_bytes(dir() / "sorted.bin", wrong.sorted_bin);
  const std::vector<std::string> lines = finding_lines(dir());
  ASSERT_FALSE(lines.empty());
  // Offset 2 is where the first key starts, after the 2-byte count. Only the first finding is
  // pinned, because the keys after it are shifted too.
  EXPECT_EQ(lines.front(), "sorted.bin, offset 2: sorted key 1: expected 00000100, found 00000001");
}

TEST_F(QrxreportChecks, AShiftedFileIsReportedInBoundedLines) {
  write_files(dir(), render(run_of(ascending(200))));
  std::string txt = read_bytes(dir() / "defect.txt");
  txt.insert(300, "#");
  write_bytes(dir() / "defect.txt", txt);
  const std::vector<std::string> lines = finding_lines(dir());
  ASSERT_EQ(lines.size(), 12u);  // size, ten record lines, one line counting the rest
  EXPECT_EQ(lines.front(),
            "defect.txt, offset 9270: file size: expected 270 + 45 * 200 (defect.bin's record "
            "count) = 9270 bytes, found 9271 bytes");
  EXPECT_EQ(lines.back(),
            "defect.txt: record lines beyond the first 10: expected agreement, found 190 more that "
            "differ");
}

TEST_F(QrxreportChecks, FilesShorterThanTheirHeaders) {
  write_files(dir(), render(run_of(base_records())));
  std::string bin = read_bytes(dir() / "defect.bin");
  write_bytes(dir() / "defect.bin", bin.substr(0, 10));
  std::vector<std::string> lines = finding_lines(dir());
  ASSERT_FALSE(lines.empty());
  // Only the first line is pinned here, whereas the short sorted.bin below must draw exactly one
  // finding.
  EXPECT_EQ(lines.front(),
            "defect.bin, offset 10: file size: expected at least the 16-byte header, found 10 "
            "bytes");

  write_files(dir(), render(run_of(base_records())));
  // One byte is only half of the 2-byte count, so no count can be read.
  write_bytes(dir() / "sorted.bin", std::string(1, '\x05'));
  EXPECT_EQ(finding_lines(dir()),
            std::vector<std::string>{
                "sorted.bin, offset 1: file size: expected at least the 2-byte count, found 1 "
                "bytes"});
}

TEST_F(QrxreportChecks, MissingOrUnreadableFilesAreNotChecked) {
  write_files(dir(), render(run_of(base_records())));
  qrxreport::LogFiles files;
  std::string error;
  fs::remove(dir() / "sorted.bin");
  EXPECT_FALSE(qrxreport::read_log_files(dir().string(), &files, &error));
  EXPECT_EQ(error, "cannot read " + (dir() / "sorted.bin").string() + ": no such file");

  // A directory under the right name exists but cannot be read as a file, and it gets a message of
  // its own.
  fs::create_directory(dir() / "sorted.bin");
  EXPECT_FALSE(qrxreport::read_log_files(dir().string(), &files, &error));
  EXPECT_EQ(error, "cannot read " + (dir() / "sorted.bin").string() + ": not a regular file");
}

}  // namespace
}  // namespace report_test
