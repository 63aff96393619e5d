// The sort and duplicate marking, against worked tables and against a plain byte-by-byte
// rendering of the algorithm over many small random tables.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "convert/convert_state.h"
#include "convert/log_stages.h"
#include "platform/backend.h"
#include "sim/machine.h"

namespace {

using Key = std::array<uint8_t, 4>;
// Takes the place of the right-hand entry of an equal pair. No key is larger, so later passes
// carry it to the end of the table.
constexpr Key kMark = {0xFF, 0xFF, 0xFF, 0xFF};

// Fills the global defect_table that log_sort_defects works on, with byte 0 as the most
// significant one. The reset comes first because it would otherwise undo the load.
void load(const std::vector<Key>& keys) {
  convert_reset_state();
  for (size_t k = 0; k < keys.size(); ++k) {
    for (int b = 0; b < 4; ++b) defect_table[k].bytes[b] = keys[k][b];
  }
}

std::vector<Key> table(size_t count) {
  std::vector<Key> keys(count);
  for (size_t k = 0; k < count; ++k) {
    for (int b = 0; b < 4; ++b) keys[k][b] = defect_table[k].bytes[b];
  }
  return keys;
}

// Gives 25 characters for any uint16_t, since five digits fill the number field; the tests add 55
// blanks to reach the 80 columns of the row.
std::string count_line(uint16_t sorted) {
  char text[32];
  std::snprintf(text, sizeof(text), "  %5d Defects Sorted...", sorted);
  return text;
}

// The algorithm as written: N passes, pairs compared at their first differing byte, equal
// entries marked unless the left one holds a byte 0xFF. Returns S; `shown` gets every count line.
uint16_t reference_sort(std::vector<Key>& keys, std::vector<uint16_t>& shown) {
  const size_t n = keys.size();
  uint16_t sorted = static_cast<uint16_t>(n);
  for (size_t pass = 0; pass < n; ++pass) {
    // Written as i + 1 < n because n - 1 would wrap around for an empty table.
    for (size_t i = 0; i + 1 < n; ++i) {
      int differ = -1;
      for (int b = 0; b < 4 && differ < 0; ++b) {
        if (keys[i + 1][b] != keys[i][b]) differ = b;
      }
      if (differ >= 0) {
        // The first differing byte alone decides the order, compared unsigned: 0F FF FF FE goes
        // before F0 00 00 00.
        if (keys[i + 1][differ] < keys[i][differ]) std::swap(keys[i], keys[i + 1]);
        continue;
      }
      bool has_ff = false;
      for (int b = 0; b < 4; ++b) has_ff = has_ff || keys[i][b] == 0xFF;
      // Without this test, two marks side by side would count as a new duplicate on every later
      // pass. It also spares real repeats that hold an 0xFF byte: 00 01 00 FF twice stays as two
      // entries and both are counted.
      if (!has_ff) {
        // For 05 03 05 the first pass swaps to 03 05 05, then marks the last entry, and the count
        // falls from 3 to 2.
        keys[i + 1] = kMark;
        --sorted;
        shown.push_back(sorted);
      }
    }
  }
  return sorted;
}

class SortTest : public ::testing::Test {
 protected:
  // The machine has to be installed before a test touches platform::screen() or runs the sort.
  void SetUp() override { machine_.install(); }
  std::string row9() const { return platform::screen().text(1, 9, 80); }
  sim::Machine machine_{sim::MachineOptions{}};
};

TEST_F(SortTest, WorkedTables) {
  const struct Case {
    const char* name;
    std::vector<Key> input;
    std::vector<Key> result;
    uint16_t sorted;
    bool count_line_shown;
  } cases[] = {
      {"empty", {}, {}, 0, false},
      {"one entry", {{0, 0, 0, 9}}, {{0, 0, 0, 9}}, 1, false},
      {"05 03 05",
       {{0, 0, 0, 5}, {0, 0, 0, 3}, {0, 0, 0, 5}},
       {{0, 0, 0, 3}, {0, 0, 0, 5}, kMark},
       2,
       true},
      {"three copies",
       {{1, 2, 3, 4}, {1, 2, 3, 4}, {0, 0, 0, 1}, {1, 2, 3, 4}},
       {{0, 0, 0, 1}, {1, 2, 3, 4}, kMark, kMark},
       2,
       true},
      {"0xFF byte kept twice",
       {{0, 1, 0, 0xFF}, {0, 0, 0, 7}, {0, 1, 0, 0xFF}},
       {{0, 0, 0, 7}, {0, 1, 0, 0xFF}, {0, 1, 0, 0xFF}},
       3,
       false},
      {"no repeats",
       {{0x80, 0, 0, 0}, {0x7F, 0xFF, 0xFF, 0xFF}, {0, 0, 1, 0}, {0, 0, 0, 0xFE}},
       {{0, 0, 0, 0xFE}, {0, 0, 1, 0}, {0x7F, 0xFF, 0xFF, 0xFF}, {0x80, 0, 0, 0}},
       4,
       false},
      {"keys compare unsigned, most significant byte first",
       {{0xF0, 0, 0, 0}, {0x0F, 0xFF, 0xFF, 0xFE}},
       {{0x0F, 0xFF, 0xFF, 0xFE}, {0xF0, 0, 0, 0}},
       2,
       false},
      {"an all-0xFF key equals the mark and stays",
       {kMark, {0, 0, 0, 2}, kMark},
       {{0, 0, 0, 2}, kMark, kMark},
       3,
       false},
  };
  for (const Case& c : cases) {
    // The count line appears only when an entry is marked, so a line left by the case before would
    // be taken for this one's.
    platform::screen().clear();
    load(c.input);
    EXPECT_EQ(log_sort_defects(static_cast<uint16_t>(c.input.size())), c.sorted) << c.name;
    EXPECT_EQ(table(c.input.size()), c.result) << c.name;
    EXPECT_EQ(row9(), c.count_line_shown ? count_line(c.sorted) + std::string(55, ' ')
                                         : std::string(80, ' '))
        << c.name;
  }
}

TEST_F(SortTest, TouchesNothingPastTheCount) {
  load({{0, 0, 0, 3}, {0, 0, 0, 1}, {0, 0, 0, 2}});
  // The count leaves out the third key, 2, which would move ahead of 3 if the sort looked at it.
  EXPECT_EQ(log_sort_defects(2), 2);
  EXPECT_EQ(table(3), (std::vector<Key>{{0, 0, 0, 1}, {0, 0, 0, 3}, {0, 0, 0, 2}}));
}

TEST_F(SortTest, AgreesWithTheAlgorithmAsWrittenOnRandomTables) {
  // The fixed seed repeats the same tables on each run of a build, so the round number printed on
  // a failure is enough to find the table again.
  std::mt19937 random(5);
  // Few distinct byte values, so that repeats, 0xFF bytes and whole marks are common.
  const uint8_t alphabet[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
  std::uniform_int_distribution<size_t> pick(0, sizeof(alphabet) - 1);
  std::uniform_int_distribution<size_t> size(0, 14);
  for (int round = 0; round < 5000; ++round) {
    std::vector<Key> keys(size(random));
    for (size_t k = 0; k < keys.size(); ++k) {
      // Half of the entries repeat an earlier one.
      if (k > 0 && random() % 2 == 0) {
        // k is at least 1 here, so the remainder is defined and picks one of the entries already
        // filled.
        keys[k] = keys[random() % k];
      } else {
        for (uint8_t& byte : keys[k]) byte = alphabet[pick(random)];
      }
    }
    std::vector<Key> expected = keys;
    std::vector<uint16_t> shown;
    const uint16_t expected_sorted = reference_sort(expected, shown);

    platform::screen().clear();
    load(keys);
    ASSERT_EQ(log_sort_defects(static_cast<uint16_t>(keys.size())), expected_sorted) << round;
    ASSERT_EQ(table(keys.size()), expected) << round;
    // Each count line overwrites the one before on row 9, so only the last one can be compared;
    // with no duplicate the row must stay blank.
    ASSERT_EQ(row9().substr(0, 25), shown.empty() ? std::string(25, ' ') : count_line(shown.back()))
        << round;
  }
}

}  // namespace
