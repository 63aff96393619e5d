// qrxreport on the output of whole runs of the program on the simulated machine: runs whose files
// all agree, the hand-made files matching the program's byte for byte, damaged copies with their
// findings, and the executable's exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/report/command_runner.h"
#include "tests/report/damage_cases.h"
#include "tests/report/log_fixture.h"
#include "tests/report/qrxsim_run.h"
#include "tests/support/test_backend.h"
#include "tools/qrxreport/check/checks.h"
#include "tools/qrxreport/read/log_files.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

// Reads a directory with the report's own reader and returns its findings as printed lines, so a
// run of the program and a damaged copy are judged in the same way.
class QrxreportOnQrxsim : public ::testing::Test {
 protected:
  std::vector<std::string> finding_lines(const fs::path& defects) {
    qrxreport::LogFiles files;
    std::string error;
    // Not fatal, since gtest's ASSERT macros cannot be used in a function that returns a value. An
    // empty result therefore means agreement only when this line passed too.
    EXPECT_TRUE(qrxreport::read_log_files(defects.string(), &files, &error)) << error;
    std::vector<std::string> lines;
    for (const auto& f : qrxreport::check_log(files)) lines.push_back(qrxreport::finding_line(f));
    return lines;
  }

  fs::path base() const { return scratch_.path(); }
  test_support::ScratchDir scratch_;
};

// Distinct records in rising order, 40961 apart from 0x100 on, with the second field running from
// 0 to 8. Without repeats, the number of records is also the number of keys, which lets the
// callers hit the 4000 and 12000 limits exactly.
std::vector<FixtureRecord> ascending(size_t count, uint64_t first = 0x100) {
  std::vector<FixtureRecord> records;
  for (size_t i = 0; i < count; ++i) records.push_back({first + 40961 * i, uint8_t(i % 9)});
  return records;
}

TEST_F(QrxreportOnQrxsim, TheSampleLogRunAgrees) {
  run_qrxsim(base() / "sample", nullptr);
  EXPECT_EQ(finding_lines(base() / "sample" / "defects"), std::vector<std::string>{});
}

// Compares three things for the same records: the program's files with one another, the program's
// bytes with those of render(), and whether defect.dft exists. The other tests rely on render(),
// so its output must stay equal to the program's.
TEST_F(QrxreportOnQrxsim, RunsOnChosenLogsAgreeAndMatchTheHandMadeFiles) {
  std::vector<FixtureRecord> beyond_table = ascending(12000);
  // Had this key been sorted, it would stand first in the sorted files, so the case shows that the
  // table keeps the first 12000 records and not the 12000 lowest keys.
  beyond_table.push_back({0x1});  // the lowest key, in the record the table cannot hold
  const struct {
    const char* name;
    std::vector<FixtureRecord> records;
  } cases[] = {
      {"no records", {}},
      {"repeats, 0xFF keys, LBAs over 2^32", base_records()},
      {"keys equal to the duplicate mark", {{0xFFFFFFFF}, {0x5}, {0xFFFFFFFF}, {0x5}}},
      {"4000 keys", ascending(4000)},
      {"4001 keys", ascending(4001)},
      {"12001 records", beyond_table},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = base() / ("run" + std::to_string(k++));
    run_qrxsim(dir, &c.records);
    // A fatal failure inside run_qrxsim ends only that helper, so the test has to stop itself
    // before it reads files that may not be there.
    if (HasFatalFailure()) return;
    EXPECT_EQ(finding_lines(dir / "defects"), std::vector<std::string>{});

    FixtureRun run;
    run.records = c.records;
    const FixtureFiles made = render(run);
    // The first entry spells out std::pair to fix the element type for the braced ones after it.
    for (const auto& [name, bytes] : {std::pair{"defect.bin", made.defect_bin},
                                      {"defect.txt", made.defect_txt},
                                      {"sorted.txt", made.sorted_txt},
                                      {"sorted.bin", made.sorted_bin},
                                      {"defect.dft", made.defect_dft}}) {
      // EXPECT_TRUE on the comparison makes a mismatch print the file's name instead of the
      // contents of two large files.
      EXPECT_TRUE(read_bytes(dir / "defects" / name) == bytes) << name;
    }
    // Presence is compared separately: 4000 keys still produce the file, 4001 do not.
    EXPECT_EQ(fs::exists(dir / "defects" / "defect.dft"), made.has_dft);
  }
}

TEST_F(QrxreportOnQrxsim, DamagedCopiesOfARunDrawTheirFindings) {
  const std::vector<FixtureRecord> records = base_records();
  run_qrxsim(base() / "good", &records);
  if (HasFatalFailure()) return;
  const fs::path good = base() / "good" / "defects";
  // The cases damage the five files; the run record's own checks have tests of their own.
  fs::remove(good / "qrxlog-run.json");
  // The damage is done to a fresh copy, so cases do not add up. The case name serves as the
  // directory name and must therefore be unique and valid as one.
  for (const DamageCase& c : damage_cases()) {
    SCOPED_TRACE(c.name);
    const fs::path copy = base() / c.name;
    fs::copy(good, copy);
    std::string bytes = read_bytes(copy / c.file);
    c.damage(bytes);
    write_bytes(copy / c.file, bytes);
    EXPECT_EQ(finding_lines(copy), c.findings);
  }

  // A defect.dft left over from another run, beside a run that sorted more than 4000 keys.
  const std::vector<FixtureRecord> many = ascending(4001);
  run_qrxsim(base() / "many", &many);
  if (HasFatalFailure()) return;
  // Without an overwrite option copy_file throws if the target exists, so this step also shows
  // that the run with 4001 keys wrote no defect.dft of its own.
  fs::copy_file(good / "defect.dft", base() / "many" / "defects" / "defect.dft");
  EXPECT_EQ(finding_lines(base() / "many" / "defects"),
            std::vector<std::string>{"defect.dft: presence: expected no file (4001 keys sorted "
                                     "from defect.bin, more than 4000), found a file of 36325 "
                                     "bytes"});
}

// Steps through the statuses in order, 0, 1 and then 2, damaging the same run further each time.
// The relative paths need the scratch directory as the working directory.
TEST_F(QrxreportOnQrxsim, ExecutableExitStatus) {
  const std::vector<FixtureRecord> records = base_records();
  run_qrxsim(base(), &records);
  if (HasFatalFailure()) return;
  const std::string report = shell_quoted(qrxreport_executable());
  EXPECT_EQ(run_shell(report + " > agree.out"), 0);  // ./defects by default
  EXPECT_TRUE(read_bytes("agree.out").ends_with("Findings: none, all five files agree.\n"));
  EXPECT_EQ(run_shell(report + " defects --json > agree.json"), 0);
  EXPECT_NE(read_bytes("agree.json").find("\"agree\": true"), std::string::npos);

  std::string sorted = read_bytes("defects/sorted.bin");
  // Byte 6 is the low byte of the second sorted key, so 0x10 becoming 0x11 changes the key from
  // 00000010 to 00000011, as the finding says.
  sorted[6] = 0x11;
  write_bytes("defects/sorted.bin", sorted);
  EXPECT_EQ(run_shell(report + " defects > findings.out"), 1);
  EXPECT_NE(read_bytes("findings.out")
                .find("  sorted.bin, offset 6: sorted key 2: expected 00000010, found 00000011\n"),
            std::string::npos);

  fs::remove("defects/defect.bin");
  // With defect.bin gone the status is 2 and not 1, although sorted.bin is still damaged: files
  // that cannot be read end the report before any check.
  EXPECT_EQ(run_shell(report + " defects > unreadable.out 2> unreadable.err"), 2);
  EXPECT_EQ(read_bytes("unreadable.err"),
            "qrxreport: cannot read defects/defect.bin: no such file\n");
  EXPECT_EQ(run_shell(report + " --bogus > usage.out 2> usage.err"), 2);
  // One line, as for every failure, and where to look.
  EXPECT_EQ(read_bytes("usage.err"), "qrxreport: unknown option --bogus (try qrxreport --help)\n");
  EXPECT_EQ(read_bytes("usage.out"), "");
  // The shell's > empties both files first, so the message read next belongs to this command and
  // not to the one before.
  EXPECT_EQ(run_shell(report + " compare --bogus > usage.out 2> usage.err"), 2);
  EXPECT_EQ(read_bytes("usage.err"),
            "qrxreport: compare takes no option --bogus (try qrxreport --help)\n");
}

}  // namespace
}  // namespace report_test
