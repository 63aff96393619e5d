// The screen on a C library without a converter for code page 866 (glibc without its IBM866
// gconv module, as in a minimal system image): the loss must be detectable, since qrxlog refuses
// to start rather than show every Cyrillic letter as '?'.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/screen.h"

namespace {

TEST(ScreenWithoutCp866, TheLossIsDetectedAndOnlyTheUpperHalfIsLost) {
  // Before the first conversion: the C library reads its converter list once.
  const char* source = std::getenv("QRX_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string dir = std::string(source) + "/tests/platform/no_cp866";
  ASSERT_EQ(setenv("GCONV_PATH", dir.c_str(), 1), 0);

  EXPECT_FALSE(platform::cp866_converts());
  EXPECT_EQ(platform::cp866_to_utf8(0x92), "?");  // the letter Т
  EXPECT_EQ(platform::cp866_to_utf8('A'), "A");
}

}  // namespace
