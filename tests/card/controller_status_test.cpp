// The messages of the controller statuses, printed at the cursor.
#include "card/controller_status.h"

#include <gtest/gtest.h>

#include "platform/services.h"
#include "tests/card/card_bench.h"

namespace {

using card_test::CardBench;
using card_test::screen_text;

// An empty message stands for a status that prints nothing; in the cases below this goes together
// with ready being true.
struct StatusCase {
  uint16_t status;
  std::string message;
  bool ready;
};
// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter,
// so a failing case is shown by its status in hex.
void PrintTo(const StatusCase& c, std::ostream* out) {
  *out << std::hex << c.status;
}

class PcbShowStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(PcbShowStatus, PrintsTheMessageOfItsClassAtTheCursor) {
  const StatusCase& c = GetParam();
  CardBench bench;
  con_goto(60, 3);
  pcb_show_status(c.status);
  // Column 60 leaves 21 places on the row; a longer message goes on at the next row.
  const std::string shown = c.message + std::string(25, ' ');
  // "Time out transver data" has 22 characters: 21 fill columns 60 to 80 and the last "a" lands at
  // column 1 of row 4. The padding makes an empty message compare as 25 blanks, so stray output
  // fails too.
  EXPECT_EQ(screen_text(60, 3, 21) + screen_text(1, 4, 4), shown.substr(0, 25));
  EXPECT_EQ(screen_text(1, 3, 59), std::string(59, ' '));
  EXPECT_EQ(pcb_status_ready(c.status), c.ready);
}

// The high digit picks the class, so both ends of a class are tried, as with 0x50 and 0x5F. An
// unknown status is printed in two places, blank-filled: 0x05 gives " 5".
INSTANTIATE_TEST_SUITE_P(
    Cases, PcbShowStatus,
    testing::Values(
        StatusCase{0x00, "Unknow errors  0", false}, StatusCase{0x05, "Unknow errors  5", false},
        StatusCase{0x0F, "Unknow errors  F", false}, StatusCase{0x10, "Unknow errors 10", false},
        StatusCase{0x20, "Abort comand", false}, StatusCase{0x2A, "Abort comand", false},
        StatusCase{0x30, "Reset CPU", false}, StatusCase{0x3F, "Reset CPU", false},
        StatusCase{0x41, "Time out transver data", false}, StatusCase{0x50, "", true},
        StatusCase{0x55, "", true}, StatusCase{0x5F, "", true},
        StatusCase{0x60, "Unknow errors 60", false}, StatusCase{0x9F, "Unknow errors 9F", false},
        StatusCase{0xA0, "Error parametrs", false}, StatusCase{0xB3, "Unknow errors B3", false},
        StatusCase{0xC3, "Unknow errors C3", false}, StatusCase{0xD9, "WAIT", false},
        StatusCase{0xEF, "EEPROM WRITE Error", false}, StatusCase{0xF0, "Unknow errors F0", false},
        StatusCase{0xFF, "Unknow errors FF", false}));

TEST(PcbShowStatus, LeavesTheCursorAfterTheMessage) {
  CardBench bench;
  con_goto(60, 3);
  pcb_show_status(0x2A);
  // The message takes columns 60 to 71, so the bar must land at column 72.
  con_print("|");
  EXPECT_EQ(screen_text(60, 3, 13), "Abort comand|");
}

}  // namespace
