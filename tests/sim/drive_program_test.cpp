// The program's own drive sequence (two resets, IDENTIFY, the header and a record) on the strict
// drive and on each drive personality: it keeps every rule, with the select of device 0 that the
// conversion writes before its first command and without it (the card's bring-up has already
// released the board with 0x00).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ata/ata_command.h"
#include "ata/ata_pio.h"
#include "ata/ata_status.h"
#include "convert/drive_read.h"
#include "platform/services.h"
#include "tests/support/drive_machine.h"
#include "tests/support/drive_personalities.h"

namespace {

std::string rules_of(const sim::Machine& m) {
  std::string out;
  for (const sim::Violation& v : m.violations()) out += sim::describe(v) + "\n";
  return out;
}

class DriveProgram : public ::testing::TestWithParam<std::string> {};

TEST_P(DriveProgram, TheConversionsDriveSequenceKeepsEveryRule) {
  for (bool select_first : {false, true}) {
    sim::DriveOptions drive = test_support::options_of(GetParam()).drive;
    drive.image = ata_test::patterned_image(4);
    ata_test::DriveMachine m(drive);
    if (select_first) ata_select_drive();
    ata_reset();
    ata_reset();
    ata_command(0, 0, 0, 0, 0, 0xE0, 0xEC);
    hw_delay_ms(1);
    EXPECT_EQ(ata_read_pio(1), 0);
    log_read_sector(0, 1, kNoRecord);
    log_read_sector(1, 2, 0);
    EXPECT_EQ(rules_of(m.machine), "") << "select first: " << select_first;
    // The record's sector arrived, each word high byte first.
    EXPECT_EQ(sector_buffer[0], drive.image[2 * 512 + 1]);
    EXPECT_EQ(sector_buffer[511], drive.image[2 * 512 + 510]);
    EXPECT_EQ(m.machine.drive.record().commands.size(), 5u);
    EXPECT_EQ(platform::screen().row_text(12), std::string(80, ' '));
  }
}

INSTANTIATE_TEST_SUITE_P(Drives, DriveProgram, ::testing::ValuesIn(test_support::drive_names()),
                         [](const auto& info) { return test_support::test_name_of(info.param); });

}  // namespace
