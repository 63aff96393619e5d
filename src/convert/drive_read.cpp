/*
 * Issues a one-sector read, waits, moves the data and then notes the outcome, which can be judged
 * only after the transfer.
 */
#include "convert/drive_read.h"

#include "ata/ata_command.h"
#include "ata/ata_constants.h"
#include "ata/ata_pio.h"
#include "convert/convert_constants.h"
#include "convert/drive_failures.h"
#include "platform/services.h"

using namespace convert;

void log_read_sector(uint8_t features, uint16_t lba, uint16_t record) {
  // LBA 0x1234 goes out as 0x34, then 0x12.
  ata_command(features, 1, static_cast<uint8_t>(lba), static_cast<uint8_t>(lba >> 8), 0, kDeviceLba,
              ata_op::kReadSectors);
  hw_delay_ms(kCommandToDataDelayMs);
  ata_read_pio(1);
  note_drive_command(ata_op::kReadSectors, true, lba, record);
}
