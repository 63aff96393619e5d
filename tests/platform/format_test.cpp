/*
 * Formats through platform::format16 into a sink that collects characters, and compares the text
 * with what a 16-bit printf would give. The helper also checks on each call that the returned
 * count equals the number of characters put.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "platform/format.h"

namespace {

class StringSink : public platform::CharSink {
 public:
  void put(char ch) override { text.push_back(ch); }
  std::string text;
};

std::string format(const char* fmt, ...) {
  StringSink sink;
  va_list args;
  va_start(args, fmt);
  const int count = platform::format16(sink, fmt, args);
  va_end(args);
  EXPECT_EQ(count, static_cast<int>(sink.text.size()));
  return sink.text;
}

struct Case {
  const char* fmt;
  int value;
  const char* expected;
};

// The values are passed as full ints and only the low 16 bits count, signed for %d and unsigned
// for %X. For example 123456 is 0x1E240; its low half 0xE240 is 57920, which as a signed word is
// -7616. A width is a minimum, so 123 under %2d keeps its three digits.
TEST(Format, IntegerConversionsTakeSixteenBits) {
  const Case cases[] = {
      {"%d", 0, "0"},          {"%d", 12345, "12345"},   {"%d", 0xFFFF, "-1"},
      {"%d", 0x8000, "-32768"}, {"%d", 0x10005, "5"},     {"%5d", 42, "   42"},
      {"%5d", -42, "  -42"},    {"%5d", 123456, "-7616"}, {"%2d", 9, " 9"},
      {"%2d", 123, "123"},      {"%02d", 5, "05"},        {"%02d", 59, "59"},
      {"%02d", -5, "-5"},       {"%1X", 0xA, "A"},        {"%1X", 0x1F, "1F"},
      {"%2X", 5, " 5"},         {"%2X", 0xFF, "FF"},      {"%4X", 0, "   0"},
      {"%4X", 0x1E9, " 1E9"},   {"%4X", -1, "FFFF"},      {"%4X", 0x12345, "2345"},
      {"%02X", 0x0A, "0A"},     {"%02X", 0xCD, "CD"},     {"%X", 0xBEEF, "BEEF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format(c.fmt, c.value), c.expected) << c.fmt << " of " << c.value;
  }
}

TEST(Format, TextAndMixedArguments) {
  EXPECT_EQ(format("Drive Model: %s\n", "ABC  "), "Drive Model: ABC  \n");
  EXPECT_EQ(format("%s", ""), "");
  EXPECT_EQ(format("R PCI_BAR:  :%4X%4X, %4X%4X PCB:%1X", 0, 0x1E9, 0, 0x3ED, 3),
            "R PCI_BAR:  :   0 1E9,    0 3ED PCB:3");
  EXPECT_EQ(format("File Creation Time: %2d:%02d:%02d", 9, 5, 7), "File Creation Time:  9:05:07");
  EXPECT_EQ(format("100%% done"), "100% done");
}

// The percent sign and the unknown letter both come out unchanged, and formatting goes on with the
// text after them.
TEST(Format, UnknownConversionIsCopied) { EXPECT_EQ(format("a%qb"), "a%qb"); }

}  // namespace
