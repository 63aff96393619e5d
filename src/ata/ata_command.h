// Issuing one ATA command through the task file, with the busy waits around it.
#pragma once

#include <cstdint>

// The registers in the order they are written, offsets 1 to 7. Returns a DriveStatusCode: 0 when
// the command runs with data ready (DRQ) or ended without a fault.
uint16_t ata_command(uint8_t features, uint8_t sector_count, uint8_t lba_low, uint8_t lba_mid,
                     uint8_t lba_high, uint8_t device, uint8_t command);
void ata_wait_not_busy();
// Selects device 0 in the device register, whatever held the task file before: the PC's
// firmware leaves device 1 selected, and a command frame that the board rejected leaves the
// board selected. One write, no wait.
void ata_select_drive();
void ata_dummy_read();
