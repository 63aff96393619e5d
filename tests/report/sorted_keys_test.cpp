// The derived result of the program's sort, against the sort itself run step by step on every
// small table over a few keys and on many random larger ones.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/report/log_fixture.h"
#include "tools/qrxreport/read/sorted_keys.h"

namespace report_test {
namespace {

uint32_t value_of(const Key& k) {
  return uint32_t{k[0]} << 24 | uint32_t{k[1]} << 16 | uint32_t{k[2]} << 8 | k[3];
}

// Runs the step-by-step sort over the keys of `records` and checks the derived list against
// its first S entries, and that the rest are all marks.
void expect_same_result(const std::vector<qrxreport::DefectRecord>& records) {
  std::vector<Key> table;
  for (const auto& r : records) {
    const uint32_t key = r.key();
    table.push_back({uint8_t(key >> 24), uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)});
  }
  const size_t s = bubble_sort_with_marks(table);
  std::vector<uint32_t> listed;
  for (size_t k = 0; k < s; ++k) listed.push_back(value_of(table[k]));
  for (size_t k = s; k < table.size(); ++k) ASSERT_EQ(value_of(table[k]), 0xFFFFFFFFu);
  ASSERT_EQ(qrxreport::expected_sorted_keys(records), listed);
}

// Plain keys, a key with one byte 0xFF, and the key equal to the duplicate mark.
const uint32_t kAlphabet[] = {0x00000001, 0x00000002, 0x12345678, 0x000100FF, 0xFFFFFFFF};

TEST(QrxreportSortedKeys, MatchTheSortOnEveryTableOfUpToSevenKeys) {
  constexpr size_t kLetters = std::size(kAlphabet);
  for (size_t n = 0; n <= 7; ++n) {
    size_t tables = 1;
    for (size_t k = 0; k < n; ++k) tables *= kLetters;
    for (size_t t = 0; t < tables; ++t) {
      std::vector<qrxreport::DefectRecord> records;
      for (size_t k = 0, rest = t; k < n; ++k, rest /= kLetters) {
        records.push_back({kAlphabet[rest % kLetters]});
      }
      expect_same_result(records);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(QrxreportSortedKeys, MatchTheSortOnRandomTables) {
  std::mt19937 random(20040203);
  for (int t = 0; t < 300; ++t) {
    const size_t n = random() % 200;
    const size_t letters = 1 + random() % std::size(kAlphabet);
    std::vector<qrxreport::DefectRecord> records;
    for (size_t k = 0; k < n; ++k) {
      // Bits above 32 vary too: they are not part of the key.
      records.push_back({kAlphabet[random() % letters] | uint64_t{random() % 3} << 32});
    }
    expect_same_result(records);
    if (HasFatalFailure()) return;
  }
}

TEST(QrxreportSortedKeys, WorkedTables) {
  using Records = std::vector<qrxreport::DefectRecord>;
  EXPECT_EQ(qrxreport::expected_sorted_keys(Records{{5}, {3}, {5}}), (std::vector<uint32_t>{3, 5}));
  EXPECT_EQ(qrxreport::expected_sorted_keys(Records{{0x000100FF}, {0x000100FF}}),
            (std::vector<uint32_t>{0x000100FF, 0x000100FF}));
  EXPECT_EQ(qrxreport::expected_sorted_keys(Records{{7}, {7}, {7}}), (std::vector<uint32_t>{7}));
  EXPECT_EQ(qrxreport::expected_sorted_keys(Records{}), (std::vector<uint32_t>{}));
}

TEST(QrxreportSortedKeys, OnlyTheFirstTwelveThousandRecordsAreSorted) {
  std::vector<qrxreport::DefectRecord> records(12000, {9});
  records.push_back({1});
  EXPECT_EQ(qrxreport::expected_sorted_keys(records), (std::vector<uint32_t>{9}));
}

TEST(QrxreportSortedKeys, AByteFFAnywhereKeepsTheCopies) {
  for (uint32_t key : {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFFFFFFFFu}) {
    EXPECT_TRUE(qrxreport::key_keeps_copies(key)) << std::hex << key;
  }
  for (uint32_t key : {0x00000000u, 0xFEFEFEFEu, 0x7F7F7F7Fu}) {
    EXPECT_FALSE(qrxreport::key_keeps_copies(key)) << std::hex << key;
  }
}

}  // namespace
}  // namespace report_test
