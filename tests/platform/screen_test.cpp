#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/screen.h"

namespace {

using platform::Screen;

TEST(Screen, ClearBlanksAndHomes) {
  Screen s;
  s.go_to(10, 10);
  s.write("x");
  s.clear();
  EXPECT_EQ(s.row_text(10), std::string(80, ' '));
  EXPECT_EQ(s.column(), 1);
  EXPECT_EQ(s.row(), 1);
}

TEST(Screen, WrapsAtColumn80ToTheNextRow) {
  Screen s;
  s.go_to(79, 3);
  s.write("abc");
  EXPECT_EQ(s.text(79, 3, 2), "ab");
  EXPECT_EQ(s.text(1, 4, 1), "c");
  EXPECT_EQ(s.column(), 2);
  EXPECT_EQ(s.row(), 4);
}

TEST(Screen, LineFeedKeepsTheColumnAndCarriageReturnGoesToColumnOne) {
  Screen s;
  s.go_to(5, 2);
  s.write("ab\ncd");
  EXPECT_EQ(s.text(5, 2, 2), "ab");
  EXPECT_EQ(s.text(7, 3, 2), "cd");
  s.write("\r\nX");
  EXPECT_EQ(s.text(1, 4, 1), "X");
}

TEST(Screen, ScrollsUpOneRowBelowRow25) {
  Screen s;
  s.go_to(1, 1);
  s.write("top");
  s.go_to(1, 2);
  s.write("second");
  s.go_to(1, 25);
  s.write("last\r\nnew");
  EXPECT_EQ(s.text(1, 1, 6), "second");
  EXPECT_EQ(s.text(1, 24, 4), "last");
  EXPECT_EQ(s.text(1, 25, 4), "new ");
  EXPECT_EQ(s.row(), 25);
  // Writing the last cell of the screen scrolls too.
  s.go_to(80, 25);
  s.write("Z");
  EXPECT_EQ(s.text(80, 24, 1), "Z");
  EXPECT_EQ(s.row_text(25), std::string(80, ' '));
}

TEST(Screen, GotoOutsideTheScreenIsIgnored) {
  Screen s;
  s.go_to(7, 8);
  const int outside[][2] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-1, -1}, {100, 100}};
  for (const auto& pos : outside) {
    s.go_to(pos[0], pos[1]);
    EXPECT_EQ(s.column(), 7);
    EXPECT_EQ(s.row(), 8);
  }
  s.go_to(80, 25);
  EXPECT_EQ(s.column(), 80);
  EXPECT_EQ(s.row(), 25);
}

TEST(Screen, Cp866IsShownAsUtf8) {
  Screen s;
  s.write("\x92\x85\x91\x92 ok");
  const std::string dump = platform::screen_to_utf8(s);
  EXPECT_EQ(dump.substr(0, dump.find('\n')), "ТЕСТ ok" + std::string(73, ' '));
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 25);
}

TEST(Screen, BytesBelow0x80ShowAsABlankAQuestionMarkOrThemselves) {
  struct Case {
    uint8_t byte;
    const char* shown;
  };
  const Case cases[] = {{0x00, " "}, {0x01, "?"}, {0x0A, "?"}, {0x1B, "?"}, {0x1F, "?"},
                        {0x20, " "}, {'A', "A"},  {'~', "~"},  {0x7F, "?"}};
  for (const Case& c : cases) {
    EXPECT_EQ(platform::cp866_to_utf8(c.byte), c.shown) << "byte 0x" << std::hex << int{c.byte};
  }
}

}  // namespace
