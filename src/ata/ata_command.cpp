#include "ata/ata_command.h"

#include "ata/ata_regs.h"
#include "ata/ata_status.h"
#include "card/card_regs.h"
#include "card/card_timer.h"
#include "card/task_file_ports.h"
#include "platform/services.h"

void ata_dummy_read() {
  hw_in8(task_file_ports.error_port);
  hw_in8(task_file_ports.status_port);
  hw_in8(task_file_ports.device_port);
}

void ata_wait_not_busy() {
  for (uint16_t poll = 0; poll < ata_wait::kNotBusyPolls; ++poll) {
    if ((hw_in8(task_file_ports.status_port) & ata_status::kBsy) == 0) return;
    card_timer_wait(ata_wait::kTimerUnits);
    ata_dummy_read();
  }
}

void ata_select_drive() {
  hw_out8(task_file_ports.device_port, pcb_select_byte::kDrive);
}

uint16_t ata_command(uint8_t features, uint8_t sector_count, uint8_t lba_low, uint8_t lba_mid,
                     uint8_t lba_high, uint8_t device, uint8_t command) {
  ata_wait_not_busy();
  DriveStatusCode code = ata_check_ready();
  if (code != drive_code::kNone) return code;

  // Back to back; the command register goes last because its write starts the command.
  const uint16_t base = task_file_ports.base_port;
  hw_out8(base + ata_reg::kErrorFeatures, features);
  hw_out8(base + ata_reg::kSectorCount, sector_count);
  hw_out8(base + ata_reg::kLbaLow, lba_low);
  hw_out8(base + ata_reg::kLbaMid, lba_mid);
  hw_out8(base + ata_reg::kLbaHigh, lba_high);
  hw_out8(base + ata_reg::kDevice, device);
  hw_out8(base + ata_reg::kStatusCommand, command);

  card_timer_wait(ata_wait::kTimerUnits);
  ata_wait_not_busy();
  code = ata_check_ready();
  if (code != drive_code::kNone) return code;

  // Data waiting for the caller's transfer: the command is under way, not finished.
  if ((hw_in8(task_file_ports.status_port) & ata_status::kDrq) != 0) return drive_code::kNone;
  return ata_check_error();
}
