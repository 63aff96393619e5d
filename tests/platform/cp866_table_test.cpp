// The built-in table of code page 866's upper half against the C library's own converter.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/cp866_table.h"
#include "platform/screen.h"

namespace {

// The byte as the C library converts it to UTF-8, or "" when it cannot.
std::string iconv_utf8(iconv_t cd, uint8_t byte) {
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* in_p = in;
  char* out_p = out;
  size_t in_left = sizeof in;
  size_t out_left = sizeof out;
  if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1)) return "";
  return std::string(out, out_p);
}

TEST(Cp866Table, EveryByteOfTheUpperHalfIsTheCharacterIconvGives) {
  iconv_t cd = iconv_open("UTF-8", "IBM866");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    GTEST_SKIP() << "this C library's iconv has no IBM866 converter to compare with";
  }
  for (int i = 0; i < platform::kCp866UpperCount; ++i) {
    const uint8_t byte = platform::kCp866FirstUpper + i;
    EXPECT_EQ(platform::cp866_to_utf8(byte), iconv_utf8(cd, byte))
        << "byte 0x" << std::hex << static_cast<int>(byte);
  }
  iconv_close(cd);
}

}  // namespace
