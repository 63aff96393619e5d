// Status and error decoding, the operator's messages and the drive reset, through the simulated
// card and drive.
#include "ata/ata_status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ata/ata_command.h"
#include "platform/services.h"
#include "tests/support/drive_machine.h"

namespace ata_test {
namespace {

using ::testing::ElementsAreArray;

// The texts are compared character by character, blanks included, so the padding is part of what
// the screen must show and covers whatever stood in those columns before.
const std::string kBusyText = "              Drive Buisy            ";
const std::string kNotReadyText = "      Drive Not Ready!     ";
const std::string kSeekText = " Seek Not Complete ";
const std::string kPromptText = "       For continue press - <ESC>       ";
const std::string kWriteFaultText = "              Write Fault                  ";
const std::string kAbortedText = "            Aborted Command             ";
const std::string kTrack0Text = "        Track 0 Not Found         ";
const std::string kResetErrorText = "           RESET Error    ";

// Fills rows 10 to 16 with '#', so that any write there shows, and parks the cursor at (1, 1).
void mark_screen() {
  for (uint16_t row = 10; row <= 16; ++row) {
    con_goto(1, row);
    con_print("%s", std::string(80, '#').c_str());
  }
  con_goto(1, 1);
}

// A drive that ends its commands with ERR and this error-register value.
sim::DriveOptions erring(uint8_t error) {
  sim::DriveOptions drive;
  // The callers read the status straight after the command with no delay in between, so the
  // simulated drive must have finished by then.
  drive.timing = sim::DriveTiming::instant();
  // Neither a command nor an LBA is given, so the error is not tied to one of them; the
  // failed-reset test narrows it afterwards by setting the command field.
  drive.faults.errors.push_back(sim::ErrorFault{error, std::nullopt, std::nullopt});
  return drive;
}

// One drive state and what both checks must make of it. The drive is given as a function, so its
// options are built when the case runs. A nonzero ready code also means that the ready check waits
// for <ESC>, which the test has to supply.
struct DecodeCase {
  const char* name;
  std::function<sim::DriveOptions()> drive;
  uint8_t status;                    // what the drive then shows
  uint16_t ready;                    // ata_check_ready
  std::vector<uint16_t> ready_regs;  // the registers it reads
  uint16_t error;                    // ata_check_error
  std::vector<uint16_t> error_regs;
  std::string message;  // at (34, 12) after ata_check_error; empty: the row is untouched
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

class Decode : public ::testing::TestWithParam<DecodeCase> {};

// Runs the ready check and then the error check on the same drive state, without a command in
// between, so that one status value is decoded by both. The screen and the port trace are reset
// before each check, which keeps the message row and the register list of the second free of
// traces of the first.
TEST_P(Decode, CodesRegistersAndMessage) {
  const DecodeCase& c = GetParam();
  DriveMachine m(c.drive());
  m.raw_command(0x10, 0x00);  // a RECALIBRATE, to leave the drive in its state
  // A failing ready check waits for <ESC>. For code 0 no key is supplied, and the count at the end
  // of the test shows that a supplied key was consumed.
  if (c.ready != 0) m.machine.keys.push(kEsc);
  mark_screen();
  m.machine.bus.clear_trace();

  EXPECT_EQ(ata_check_ready(), c.ready);
  const std::vector<DriveAccess> ready_seen = m.drive_accesses();
  // Stops here when nothing was read, because the next line indexes the first access.
  ASSERT_FALSE(ready_seen.empty());
  EXPECT_EQ(ready_seen[0].value, c.status);
  EXPECT_THAT(m.drive_registers(), ElementsAreArray(c.ready_regs));

  // A failed ready check blanks part of row 12 when <ESC> comes, so the row has to be marked again
  // before it can show whether the error check wrote there.
  mark_screen();
  m.machine.bus.clear_trace();
  EXPECT_EQ(ata_check_error(), c.error);
  EXPECT_THAT(m.drive_registers(), ElementsAreArray(c.error_regs));
  if (c.message.empty()) {
    EXPECT_EQ(platform::screen().row_text(12), std::string(80, '#'));
  } else {
    EXPECT_EQ(platform::screen().text(34, 12, static_cast<int>(c.message.size())), c.message);
    // The column right after the message must still hold its mark, which catches a text longer
    // than the expected one.
    EXPECT_EQ(platform::screen().text(34 + static_cast<int>(c.message.size()), 12, 1), "#");
  }
  EXPECT_EQ(m.machine.keys.remaining(), 0u);
}

sim::DriveOptions healthy() {
  sim::DriveOptions d;
  d.timing = sim::DriveTiming::instant();
  return d;
}
// Starts from the healthy drive with instant timing and lets the callback change the faults alone,
// so a case differs from the clean one just by the faults it names.
sim::DriveOptions with(std::function<void(sim::DriveFaults&)> set) {
  sim::DriveOptions d = healthy();
  set(d.faults);
  return d;
}

// Registers read: a ready check that stops at its first, second or third test, then a dummy
// read; an error check of one status read, the error register, a dummy read.
const std::vector<uint16_t> kReadyClean = {7, 7, 7};
// BSY is judged on the first status read, so a busy drive gets one read of register 7 and then the
// dummy read of registers 1, 7 and 6.
const std::vector<uint16_t> kReadyAtBsy = {7, 1, 7, 6};
const std::vector<uint16_t> kReadyAtDrdy = {7, 7, 1, 7, 6};
// BSY and DRDY pass on the first two status reads and DSC fails on the third; the closing 1, 7, 6
// is the dummy read.
const std::vector<uint16_t> kReadyAtDsc = {7, 7, 7, 1, 7, 6};
const std::vector<uint16_t> kErrorClean = {7};
const std::vector<uint16_t> kErrorNoRegister = {7, 1, 7, 6};
// The first 1 is the error register being decoded, the second belongs to the dummy read. When the
// status alone settles the code, as in the list above, the first one is absent.
const std::vector<uint16_t> kErrorWithRegister = {7, 1, 1, 7, 6};

// Rows with two error bits pin the order of the tests: 0x06 gives 7, so ABRT goes before TK0NF;
// 0x03 gives 8, TK0NF before AMNF; 0x41 gives 1 and 0x50 gives 2, so AMNF and IDNF each go before
// UNC; 0xC0 gives 3, UNC before BBK. Values without one of those five bits, 0x80, 0x28 and 0x00,
// fall through to 9. In the status, 0x00 passes the BSY test and fails at DRDY, giving 16, while
// 0xFF stops at BSY, giving 15.
INSTANTIATE_TEST_SUITE_P(
    StatusTable, Decode,
    ::testing::Values(
        DecodeCase{"Clean50", healthy, 0x50, 0, kReadyClean, 0, kErrorClean, ""},
        DecodeCase{"BusyD0", [] { return with([](auto& f) { f.stays_busy = true; }); }, 0xD0, 15,
                   kReadyAtBsy, 0, kErrorClean, ""},
        DecodeCase{"SeekNotComplete40",
                   [] { return with([](auto& f) { f.seek_incomplete = true; }); }, 0x40, 10,
                   kReadyAtDsc, 0, kErrorClean, ""},
        DecodeCase{"Nothing00", [] { return with([](auto& f) { f.stuck_status = 0x00; }); }, 0x00,
                   16, kReadyAtDrdy, 0, kErrorClean, ""},
        DecodeCase{"AllFF", [] { return with([](auto& f) { f.stuck_status = 0xFF; }); }, 0xFF, 15,
                   kReadyAtBsy, 4, kErrorNoRegister, kWriteFaultText},
        DecodeCase{"WriteFaultWithErr71",
                   [] {
                     // Status 0x71 has both DF (0x20) and ERR (0x01) set. The write fault must win
                     // with code 4 and the error register, which holds ABRT here, must not be
                     // decoded; otherwise the result would be 7.
                     sim::DriveOptions d = erring(0x04);
                     d.faults.write_fault = true;
                     return d;
                   },
                   0x71, 0, kReadyClean, 4, kErrorNoRegister, kWriteFaultText},
        DecodeCase{"CorrectedWithErr55",
                   [] {
                     // Status 0x55 has CORR (0x04) and ERR (0x01) set. Code 5 shows that corrected
                     // data is judged before ERR, again without decoding the error register.
                     sim::DriveOptions d = erring(0x04);
                     d.faults.corrected_data = true;
                     return d;
                   },
                   0x55, 0, kReadyClean, 5, kErrorNoRegister, ""},
        DecodeCase{"AbrtAndTk0nf", [] { return erring(0x06); }, 0x51, 0, kReadyClean, 7,
                   kErrorWithRegister, kAbortedText},
        DecodeCase{"Tk0nfAndAmnf", [] { return erring(0x03); }, 0x51, 0, kReadyClean, 8,
                   kErrorWithRegister, kTrack0Text},
        DecodeCase{"AmnfAndUnc", [] { return erring(0x41); }, 0x51, 0, kReadyClean, 1,
                   kErrorWithRegister, ""},
        DecodeCase{"UncAndIdnf", [] { return erring(0x50); }, 0x51, 0, kReadyClean, 2,
                   kErrorWithRegister, ""},
        DecodeCase{"UncAndBbk", [] { return erring(0xC0); }, 0x51, 0, kReadyClean, 3,
                   kErrorWithRegister, ""},
        DecodeCase{"BbkAlone", [] { return erring(0x80); }, 0x51, 0, kReadyClean, 9,
                   kErrorWithRegister, ""},
        DecodeCase{"Bits3And5", [] { return erring(0x28); }, 0x51, 0, kReadyClean, 9,
                   kErrorWithRegister, ""},
        DecodeCase{"NoErrorBit", [] { return erring(0x00); }, 0x51, 0, kReadyClean, 9,
                   kErrorWithRegister, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Code 1 prints nothing yet leaves the cursor at (34, 12), whereas code 5 leaves it where the
// caller had it. Each block has its own machine, and the first is gone before the second is built.
TEST(AtaCheckError, CodesWithoutMessageMoveTheCursorOnlyExceptCorrected) {
  {
    DriveMachine m(erring(0x01));
    m.raw_command(0x10, 0x00);
    con_goto(5, 5);
    EXPECT_EQ(ata_check_error(), 1);
    EXPECT_EQ(platform::screen().column(), 34);
    EXPECT_EQ(platform::screen().row(), 12);
  }
  {
    // No command is sent in this block: the fault shows in the status from the start.
    sim::DriveOptions d = healthy();
    d.faults.corrected_data = true;
    DriveMachine m(d);
    con_goto(5, 5);
    EXPECT_EQ(ata_check_error(), 5);
    EXPECT_EQ(platform::screen().column(), 5);
    EXPECT_EQ(platform::screen().row(), 5);
  }
}

struct ReadyScreenCase {
  const char* name;
  std::function<void(sim::DriveFaults&)> fault;
  uint16_t code;
  std::string message;
};

void PrintTo(const ReadyScreenCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadyScreen : public ::testing::TestWithParam<ReadyScreenCase> {};

// Checks the screen at two moments: as the keyboard saw it at each key read, while the message was
// up, and once more after <ESC> has cleared the area.
TEST_P(ReadyScreen, MessageAndPromptStayUntilEscThenTheAreaIsBlank) {
  const ReadyScreenCase& c = GetParam();
  sim::DriveOptions drive = healthy();
  c.fault(drive.faults);
  // <F1> arrives as two codes, 0 and then 59, so these five values make five key reads and five
  // snapshots. None of the first four may end the wait.
  WatchingKeyboard keys({'a', 13, 0, 59, kEsc});  // letters, <Enter>, <F1>, then <ESC>
  DriveMachine m(drive, &keys);
  mark_screen();

  EXPECT_EQ(ata_check_ready(), c.code);

  // At every key, <ESC> included: the message at (34,12), 43 blanks at (34,13), the prompt at
  // (34,14); the rest of the marked rows untouched.
  ASSERT_EQ(keys.seen().size(), 5u);
  // A snapshot row covers columns 33 to 77, 45 characters: one mark in column 33, then 44 from
  // column 34 on. The message is therefore filled up with marks to 44, and must not be longer, or
  // the subtraction would wrap.
  std::string message_row = c.message + std::string(44 - c.message.size(), '#');
  for (const std::vector<std::string>& rows : keys.seen()) {
    // Snapshot rows 0 to 4 are screen rows 11 to 15, so the message row 12 is index 1 and the
    // prompt row 14 is index 3.
    EXPECT_EQ(rows[0], std::string(45, '#'));
    EXPECT_EQ(rows[1], "#" + message_row);
    EXPECT_EQ(rows[2], "#" + std::string(43, ' ') + "#");
    EXPECT_EQ(rows[3], "#" + kPromptText + "####");
    EXPECT_EQ(rows[4], std::string(45, '#'));
  }
  // After <ESC>: columns 33 to 77 of rows 11 to 15 blank, nothing else changed.
  for (int row = 10; row <= 16; ++row) {
    // Rows 10 and 16 are marked just to show that the clearing stops in time. The three column
    // ranges below, 32 + 45 + 3, add up to the full 80 columns.
    const bool blanked = row >= 11 && row <= 15;
    EXPECT_EQ(platform::screen().text(1, row, 32), std::string(32, '#')) << row;
    EXPECT_EQ(platform::screen().text(33, row, 45), std::string(45, blanked ? ' ' : '#')) << row;
    EXPECT_EQ(platform::screen().text(78, row, 3), "###") << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ReadyScreen,
    ::testing::Values(
        ReadyScreenCase{"Busy15", [](sim::DriveFaults& f) { f.stays_busy = true; }, 15, kBusyText},
        ReadyScreenCase{"NotReady16", [](sim::DriveFaults& f) { f.never_ready = true; }, 16,
                        kNotReadyText},
        ReadyScreenCase{"SeekNotComplete10", [](sim::DriveFaults& f) { f.seek_incomplete = true; },
                        10, kSeekText}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AtaReset, RecalibratesDeviceZeroAndSaysNothingWhenItWorks) {
  DriveMachine m;  // no keys: a key wait would stop the run
  ata_reset();
  // Exactly one command must have gone out, and the reference taken next needs that element to
  // exist.
  ASSERT_EQ(m.machine.drive.record().commands.size(), 1u);
  const sim::CommandRecord& c = m.machine.drive.record().commands[0];
  EXPECT_EQ(c.features, 0x00);
  EXPECT_EQ(c.sector_count, 9);
  EXPECT_EQ(c.lba_low, 0x00);
  EXPECT_EQ(c.lba_mid, 0x00);
  EXPECT_EQ(c.lba_high, 0x00);
  EXPECT_EQ(c.device, 0x00);
  EXPECT_EQ(c.command, 0x10);
  EXPECT_EQ(platform::screen().row_text(12), std::string(80, ' '));
}

TEST(AtaReset, FailedResetShowsItsMessageAndWaitsForAnyKey) {
  sim::DriveOptions drive = erring(0x02);  // track 0 not found
  // Ties the error to RECALIBRATE, the command that the reset issues.
  drive.faults.errors[0].command = 0x10;
  // A letter is enough to end this wait, unlike the ready check's, which holds on until <ESC>. One
  // key and one snapshot also show that the decoder did not wait for a key of its own.
  WatchingKeyboard keys({'q'});
  DriveMachine m(drive, &keys);
  ata_reset();
  EXPECT_EQ(keys.remaining(), 0u);
  ASSERT_EQ(keys.seen().size(), 1u);
  // The decoder's message first, then the reset's own over its start; the rest stays.
  EXPECT_EQ(keys.seen()[0][1].substr(1, 34), kResetErrorText + kTrack0Text.substr(26));
  // The message is still there after the key: the reset does not clear the area as the ready check
  // does.
  EXPECT_EQ(platform::screen().text(34, 12, 26), kResetErrorText);
  // The reset's dummy read comes after the decoder's: error, status, device twice at the end.
  const std::vector<uint16_t> regs = m.drive_registers();
  // The last six reads are two dummy reads of three registers each, the decoder's and then the
  // reset's.
  EXPECT_THAT(std::vector<uint16_t>(regs.end() - 6, regs.end()),
              ElementsAreArray<uint16_t>({1, 7, 6, 1, 7, 6}));
}

}  // namespace
}  // namespace ata_test
