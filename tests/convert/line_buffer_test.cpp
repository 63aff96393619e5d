/*
 * Checks the line builder by calling its functions on the one shared line_buffer and reading back
 * the text and index they leave. That state outlives each call, so a case that compares built text
 * calls line_clear first; otherwise earlier fields would stand in front of its own.
 */
#include "convert/line_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string built() {
  // Only the first index bytes count as built; the blanks and line end behind them stay out of the
  // comparison.
  return std::string(reinterpret_cast<const char*>(line_buffer.text), line_buffer.index);
}

TEST(LineBuffer, ClearGivesBlanksThenCrLfAndIndexZero) {
  // Dirty the index and one column, so that a clear that skips either is noticed.
  line_buffer.index = 17;
  line_buffer.text[3] = 'x';
  line_clear();
  const std::string whole(reinterpret_cast<const char*>(line_buffer.text), 80);
  EXPECT_EQ(whole, std::string(78, ' ') + "\r\n");
  EXPECT_EQ(line_buffer.index, 0);
}

TEST(LineBuffer, HexDigitTakesTheLowFourBitsOnly) {
  const struct {
    uint16_t value;
    char digit;
  } cases[] = {{0, '0'}, {9, '9'}, {10, 'A'}, {15, 'F'}, {0x1F, 'F'}, {0x10, '0'}, {0xFFFA, 'A'}};
  for (const auto& c : cases) EXPECT_EQ(line_hex_digit(c.value), c.digit) << c.value;
}

TEST(LineBuffer, Hex4AppendsFourUpperCaseDigits) {
  const struct {
    uint16_t value;
    const char* text;
  } cases[] = {{0x00AF, "00AF"}, {0xFFFF, "FFFF"}, {0, "0000"}, {0x1234, "1234"}, {0xC0DE, "C0DE"}};
  for (const auto& c : cases) {
    line_clear();
    line_put_hex4(c.value);
    EXPECT_EQ(built(), c.text);
  }
}

TEST(LineBuffer, Dec5AppendsFiveDigitsWithLeadingZeros) {
  const struct {
    uint16_t value;
    const char* text;
  } cases[] = {{0, "00000"}, {65535, "65535"}, {12, "00012"}, {10000, "10000"}, {9999, "09999"}};
  for (const auto& c : cases) {
    line_clear();
    line_put_dec5(c.value);
    EXPECT_EQ(built(), c.text);
  }
}

TEST(LineBuffer, FieldsFollowOneAnotherAndKeepTheLineEnd) {
  line_clear();
  line_put_dec5(7);
  line_put_text("  LBA: ");
  line_put_hex4(0x1234);
  line_put_char('!');
  EXPECT_EQ(built(), "00007  LBA: 1234!");
  // The fields take 5 + 7 + 4 + 1 = 17 characters, so column 17 is the first one not written.
  EXPECT_EQ(line_buffer.text[17], ' ');
  EXPECT_EQ(line_buffer.text[78], '\r');
  EXPECT_EQ(line_buffer.text[79], '\n');
}

}  // namespace
