#include "ata/ata_status.h"

#include "ata/ata_command.h"
#include "ata/ata_regs.h"
#include "card/task_file_ports.h"
#include "platform/services.h"

namespace {

uint8_t read_status() {
  return hw_in8(task_file_ports.status_port);
}

void print_at(uint16_t column, uint16_t row, const char* text) {
  con_goto(column, row);
  con_print("%s", text);
}

const char* ready_message(DriveStatusCode code) {
  switch (code) {
    case drive_code::kBusy:
      return ata_screen::kBusyText;
    case drive_code::kNotReady:
      return ata_screen::kNotReadyText;
    default:
      return ata_screen::kSeekNotCompleteText;
  }
}

// The message that an error code leaves at (34, 12), or nullptr for the codes without one.
const char* error_message(DriveStatusCode code) {
  switch (code) {
    case drive_code::kWriteFault:
      return ata_screen::kWriteFaultText;
    case drive_code::kAborted:
      return ata_screen::kAbortedText;
    case drive_code::kTrack0NotFound:
      return ata_screen::kTrack0Text;
    default:
      return nullptr;
  }
}

// The error register's first set bit in the order of priority.
DriveStatusCode decode_error_register(uint8_t error) {
  if (error & ata_error::kAbrt) return drive_code::kAborted;
  if (error & ata_error::kTk0nf) return drive_code::kTrack0NotFound;
  if (error & ata_error::kAmnf) return drive_code::kAddressMarkNotFound;
  if (error & ata_error::kIdnf) return drive_code::kIdNotFound;
  if (error & ata_error::kUnc) return drive_code::kUncorrectable;
  return drive_code::kOtherError;
}

// Shows the condition and holds the program until the operator presses <ESC>, then blanks it.
void report_until_escape(DriveStatusCode code) {
  ata_dummy_read();
  print_at(ata_screen::kMessageColumn, ata_screen::kMessageRow, ready_message(code));
  print_at(ata_screen::kMessageColumn, ata_screen::kGapRow, ata_screen::kGapText);
  print_at(ata_screen::kMessageColumn, ata_screen::kPromptRow, ata_screen::kPromptText);
  con_wait_for_esc();
  for (uint16_t row = ata_screen::kBlankFirstRow; row <= ata_screen::kBlankLastRow; ++row) {
    print_at(ata_screen::kBlankColumn, row, ata_screen::kBlankText);
  }
}

}  // namespace

uint16_t ata_check_ready() {
  DriveStatusCode code;
  if (read_status() & ata_status::kBsy) {
    code = drive_code::kBusy;
  } else if ((read_status() & ata_status::kDrdy) == 0) {
    code = drive_code::kNotReady;
  } else if ((read_status() & ata_status::kDsc) == 0) {
    code = drive_code::kSeekNotComplete;
  } else {
    return drive_code::kNone;
  }
  report_until_escape(code);
  return code;
}

uint16_t ata_check_error() {
  const uint8_t status = read_status();
  DriveStatusCode code;
  if (status & ata_status::kDf) {
    code = drive_code::kWriteFault;
  } else if (status & ata_status::kCorr) {
    ata_dummy_read();
    return drive_code::kCorrected;
  } else if ((status & ata_status::kErr) == 0) {
    return drive_code::kNone;
  } else {
    code = decode_error_register(hw_in8(task_file_ports.error_port));
  }
  ata_dummy_read();
  // The message stays until something else overwrites it; codes without one only move the cursor.
  con_goto(ata_screen::kMessageColumn, ata_screen::kMessageRow);
  if (const char* message = error_message(code)) con_print("%s", message);
  return code;
}

void ata_reset() {
  const DriveStatusCode code = ata_command(
      ata_reset_regs::kFeatures, ata_reset_regs::kSectorCount, ata_reset_regs::kLba,
      ata_reset_regs::kLba, ata_reset_regs::kLba, ata_reset_regs::kDevice, ata_op::kRecalibrate);
  if (code == drive_code::kNone) return;
  print_at(ata_screen::kMessageColumn, ata_screen::kMessageRow, ata_screen::kResetErrorText);
  ata_dummy_read();
  con_get_key();  // any key goes on
}
