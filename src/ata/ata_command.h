// Issuing ATA commands through the task file, with the busy waits around them: any command, and
// the drive reset.
#pragma once

#include <cstdint>

// The registers in the order they are written, offsets 1 to 7. Returns a DriveStatusCode: 0 when
// the command runs with data ready (DRQ) or ended without a fault.
uint16_t ata_command(uint8_t features, uint8_t sector_count, uint8_t lba_low, uint8_t lba_mid,
                     uint8_t lba_high, uint8_t device, uint8_t command);
// RECALIBRATE as the reset; a failure shows "RESET Error" and waits for any key. Returns the
// command's DriveStatusCode.
uint16_t ata_reset();
// Selects device 0 in the device register, whatever held the task file before: the PC's
// firmware leaves device 1 selected, and a command frame that the board rejected leaves the
// board selected. One write, no wait.
void ata_select_drive();
