#include "ata/ata_command.h"

#include "ata/ata_constants.h"
#include "ata/ata_status.h"
#include "ata/ata_task_file.h"
#include "card/card_timer.h"
#include "card/task_file.h"
#include "platform/services.h"

namespace tf = task_file;

// The reset is a RECALIBRATE of device 0 in CHS addressing, with these register values.
namespace ata_reset_regs {
constexpr uint8_t kFeatures = 0x00;
constexpr uint8_t kSectorCount = 9;
constexpr uint8_t kLba = 0x00;  // low, mid and high
constexpr uint8_t kDevice = 0x00;
}  // namespace ata_reset_regs

// The message of a reset that failed, at the place of the drive layer's messages.
constexpr const char kResetErrorText[] = "           RESET Error    ";
static_assert(sizeof(kResetErrorText) - 1 == 26);

void ata_select_drive() {
  hw_out8(card_port(tf::kDevice), tf::kSelectDrive);
}

uint16_t ata_command(uint8_t features, uint8_t sector_count, uint8_t lba_low, uint8_t lba_mid,
                     uint8_t lba_high, uint8_t device, uint8_t command) {
  run_facts.drive_condition = DriveCondition{};
  ata_wait_not_busy();
  DriveStatusCode code = ata_check_ready();
  if (code != drive_code::kNone) return code;

  // Back to back; the command register goes last because its write starts the command.
  hw_out8(card_port(tf::kErrorFeatures), features);
  hw_out8(card_port(tf::kSectorCount), sector_count);
  hw_out8(card_port(tf::kLbaLow), lba_low);
  hw_out8(card_port(tf::kLbaMid), lba_mid);
  hw_out8(card_port(tf::kLbaHigh), lba_high);
  hw_out8(card_port(tf::kDevice), device);
  hw_out8(card_port(tf::kStatusCommand), command);

  card_timer_wait(ata_wait::kTimerUnits);
  ata_wait_not_busy();
  code = ata_check_ready();
  if (code != drive_code::kNone) return code;

  // Data waiting for the caller's transfer: the command is under way, not finished.
  if ((ata_read_status() & tf::kDrq) != 0) return drive_code::kNone;
  return ata_check_error();
}

uint16_t ata_reset() {
  const DriveStatusCode code = ata_command(
      ata_reset_regs::kFeatures, ata_reset_regs::kSectorCount, ata_reset_regs::kLba,
      ata_reset_regs::kLba, ata_reset_regs::kLba, ata_reset_regs::kDevice, ata_op::kRecalibrate);
  if (code == drive_code::kNone) return code;
  con_goto(ata_screen::kMessageColumn, ata_screen::kMessageRow);
  con_print("%s", kResetErrorText);
  ata_dummy_read();
  con_get_key();  // any key goes on
  return code;
}
