// The screen on a C library without a converter for code page 866 (glibc without its IBM866
// gconv module, as in a minimal system image): the built-in table still shows every letter.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <string>

#include "platform/screen.h"

namespace {

TEST(ScreenWithoutCp866, TheUpperHalfStillShowsAsItsLetters) {
  // Before the first conversion: the C library reads its converter list once.
  const char* source = std::getenv("QRX_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string dir = std::string(source) + "/tests/platform/no_cp866";
  ASSERT_EQ(setenv("GCONV_PATH", dir.c_str(), 1), 0);
  ASSERT_EQ(iconv_open("UTF-8", "IBM866"), reinterpret_cast<iconv_t>(-1))
      << "the C library still converts code page 866 with GCONV_PATH=" << dir;

  EXPECT_EQ(platform::cp866_to_utf8(0x92), "Т");
  platform::Screen s;
  s.write("\x92\x85\x91\x92 ABORT   \x82\x9B\x95\x8E\x84 - <ESC>");
  const std::string dump = platform::screen_to_utf8(s);
  EXPECT_EQ(dump.substr(0, dump.find('\n')), "ТЕСТ ABORT   ВЫХОД - <ESC>" + std::string(54, ' '));
}

}  // namespace
