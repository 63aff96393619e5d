// compare of two stored runs: the findings' lines and the summary that the archive gives back.
#include "tools/qrxreport/archive/archive_compare.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/qrxreport/check/findings.h"

namespace {

using qrxreport::finding_line;
using qrxreport::finding_of_line;

TEST(QrxreportArchiveCompare, StoredFindingLinesComeBackWhole) {
  // Lines as finding_line writes them, the separators inside the values too.
  const std::string lines[] = {
      "defect.bin, offset 0: record count: expected 5, found 6",
      "sorted.txt, line 4, column 13: key: expected \"a: expected b, found c\", found \"x\"",
      "defect.txt: header: expected \"\", found \", found : \"",
      "defect.dft, offset 3: byte: expected 0x00, found 0xff: expected again, found ",
  };
  for (const std::string& line : lines) {
    EXPECT_EQ(finding_line(finding_of_line("any", line)), line);
  }
  // A line of another making keeps its text in front.
  EXPECT_EQ(finding_line(finding_of_line("x", "no separators")).rfind("no separators", 0), 0u);
}

TEST(QrxreportArchiveCompare, SummaryOfAStoredRun) {
  qrxreport::ArchivedRun run;
  run.model = "MODEL ";
  run.serial = "SERIAL NUMBER 0001  ";
  run.run_at = "2026-11-02 09:15:07";
  run.records = 5;
  run.sorted_keys = 3;
  run.lbas = {1, 2097152, 2097153};
  const qrxreport::Summary s = qrxreport::summary_of_stored(run, "run 7");
  EXPECT_EQ(s.dir, "run 7");
  ASSERT_TRUE(s.header.date && s.header.time);
  EXPECT_EQ(s.header.date->year, 2026);
  EXPECT_EQ(s.header.date->day, 2);
  EXPECT_EQ(s.header.time->second, 7);
  EXPECT_EQ(s.repeated, 2u);
  EXPECT_EQ(s.sorted.size(), 3u);
  ASSERT_EQ(s.zones.size(), 2u);
  EXPECT_EQ(s.zones[1].zone, 1u);
  EXPECT_EQ(s.zones[1].defects, 2u);
  EXPECT_EQ(*s.highest_lba, 2097153u);
  run.run_at.reset();
  EXPECT_FALSE(qrxreport::summary_of_stored(run, "").header.date);
}

}  // namespace
