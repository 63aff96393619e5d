#include "ata/ata_status.h"

#include "ata/ata_constants.h"
#include "ata/ata_task_file.h"
#include "card/task_file.h"
#include "platform/services.h"

namespace {

namespace tf = task_file;

// Below a condition's message: a blank row, then the prompt; after <ESC>, columns 33 to 77 of
// rows 11 to 15 are blanked.
constexpr uint16_t kGapRow = 13;
constexpr uint16_t kPromptRow = 14;
constexpr uint16_t kBlankColumn = 33;
constexpr uint16_t kBlankFirstRow = 11;
constexpr uint16_t kBlankLastRow = 15;
// The conditions' messages, and the prompt under them.
namespace condition_text {
constexpr const char kWriteFaultText[] = "              Write Fault                  ";
constexpr const char kAbortedText[] = "            Aborted Command             ";
constexpr const char kTrack0Text[] = "        Track 0 Not Found         ";
constexpr const char kBusyText[] = "              Drive Buisy            ";
constexpr const char kNotReadyText[] = "      Drive Not Ready!     ";
constexpr const char kPromptText[] = "       For continue press - <ESC>       ";
static_assert(sizeof(kWriteFaultText) - 1 == 43 && sizeof(kAbortedText) - 1 == 40 &&
              sizeof(kTrack0Text) - 1 == 34 && sizeof(kBusyText) - 1 == 37 &&
              sizeof(kNotReadyText) - 1 == 27 && sizeof(kPromptText) - 1 == 40);
}  // namespace condition_text

constexpr const char kGapText[] = "                                           ";
constexpr const char kBlankText[] = "                                             ";
constexpr const char kSeekNotCompleteText[] = " Seek Not Complete ";
static_assert(sizeof(kGapText) - 1 == 43 && sizeof(kBlankText) - 1 == 45 &&
              sizeof(kSeekNotCompleteText) - 1 == 19);

void print_at(uint16_t column, uint16_t row, const char* text) {
  con_goto(column, row);
  con_print("%s", text);
}

const char* ready_message(DriveStatusCode code) {
  switch (code) {
    case drive_code::kBusy:
      return condition_text::kBusyText;
    case drive_code::kNotReady:
      return condition_text::kNotReadyText;
    default:
      return kSeekNotCompleteText;
  }
}

// The message that an error code leaves at (34, 12), or nullptr for the codes without one.
const char* error_message(DriveStatusCode code) {
  switch (code) {
    case drive_code::kWriteFault:
      return condition_text::kWriteFaultText;
    case drive_code::kAborted:
      return condition_text::kAbortedText;
    case drive_code::kTrack0NotFound:
      return condition_text::kTrack0Text;
    default:
      return nullptr;
  }
}

// The error register's first set bit in the order of priority.
DriveStatusCode decode_error_register(uint8_t error) {
  if (error & tf::kErrAbrt) return drive_code::kAborted;
  if (error & tf::kErrTk0nf) return drive_code::kTrack0NotFound;
  if (error & tf::kErrAmnf) return drive_code::kAddressMarkNotFound;
  if (error & tf::kErrIdnf) return drive_code::kIdNotFound;
  if (error & tf::kErrUnc) return drive_code::kUncorrectable;
  return drive_code::kOtherError;
}

// Shows the condition and holds the program until the operator presses <ESC>, then blanks it.
void report_until_escape(DriveStatusCode code) {
  ata_dummy_read();
  print_at(ata_screen::kMessageColumn, ata_screen::kMessageRow, ready_message(code));
  print_at(ata_screen::kMessageColumn, kGapRow, kGapText);
  print_at(ata_screen::kMessageColumn, kPromptRow, condition_text::kPromptText);
  con_wait_for_esc();
  for (uint16_t row = kBlankFirstRow; row <= kBlankLastRow; ++row) {
    print_at(kBlankColumn, row, kBlankText);
  }
}

// Keeps the first condition of the command for the run's record, with the registers it came from.
void note_condition(DriveStatusCode code, uint8_t status, uint8_t error, bool error_read) {
  DriveCondition& condition = run_facts.drive_condition;
  if (condition.code != drive_code::kNone) return;
  condition.code = code;
  condition.status = status;
  condition.error = error;
  condition.error_read = error_read;
}

}  // namespace

uint16_t ata_check_ready() {
  // In this order, each on a fresh read of the status: a bit that shows the condition.
  struct Test {
    uint8_t bit;
    uint8_t when;  // the bit's value that means the condition
    DriveStatusCode code;
  };
  static constexpr Test kTests[] = {
      {tf::kBsy, tf::kBsy, drive_code::kBusy},
      {tf::kDrdy, 0, drive_code::kNotReady},
      {tf::kDsc, 0, drive_code::kSeekNotComplete},
  };
  for (const Test& test : kTests) {
    const uint8_t status = ata_read_status();
    if ((status & test.bit) != test.when) continue;
    note_condition(test.code, status, 0, false);
    report_until_escape(test.code);
    return test.code;
  }
  return drive_code::kNone;
}

uint16_t ata_check_error() {
  const uint8_t status = ata_read_status();
  DriveStatusCode code;
  if (status & tf::kDf) {
    code = drive_code::kWriteFault;
    note_condition(code, status, 0, false);
  } else if (status & tf::kCorr) {
    note_condition(drive_code::kCorrected, status, 0, false);
    ata_dummy_read();
    return drive_code::kCorrected;
  } else if ((status & tf::kErr) == 0) {
    return drive_code::kNone;
  } else {
    const uint8_t error = hw_in8(task_file_port(tf::kErrorFeatures));
    code = decode_error_register(error);
    note_condition(code, status, error, true);
  }
  ata_dummy_read();
  // The message stays until something else overwrites it; codes without one only move the cursor.
  con_goto(ata_screen::kMessageColumn, ata_screen::kMessageRow);
  if (const char* message = error_message(code)) con_print("%s", message);
  return code;
}
