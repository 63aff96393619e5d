#include "ata/ata_status.h"

#include "ata/ata_regs.h"
#include "ata/ata_task_file.h"
#include "card/task_file.h"
#include "platform/services.h"

namespace {

namespace tf = task_file;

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
  if (ata_read_status() & tf::kBsy) {
    code = drive_code::kBusy;
  } else if ((ata_read_status() & tf::kDrdy) == 0) {
    code = drive_code::kNotReady;
  } else if ((ata_read_status() & tf::kDsc) == 0) {
    code = drive_code::kSeekNotComplete;
  } else {
    return drive_code::kNone;
  }
  report_until_escape(code);
  return code;
}

uint16_t ata_check_error() {
  const uint8_t status = ata_read_status();
  DriveStatusCode code;
  if (status & tf::kDf) {
    code = drive_code::kWriteFault;
  } else if (status & tf::kCorr) {
    ata_dummy_read();
    return drive_code::kCorrected;
  } else if ((status & tf::kErr) == 0) {
    return drive_code::kNone;
  } else {
    code = decode_error_register(hw_in8(task_file_port(tf::kErrorFeatures)));
  }
  ata_dummy_read();
  // The message stays until something else overwrites it; codes without one only move the cursor.
  con_goto(ata_screen::kMessageColumn, ata_screen::kMessageRow);
  if (const char* message = error_message(code)) con_print("%s", message);
  return code;
}
