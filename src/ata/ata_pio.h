// Programmed-I/O transfer of sector data into the program-wide sector buffer.
#pragma once

#include <cstdint>

#include "ata/ata_state.h"

constexpr int kSectorBytes = 512;
// The sector buffer (sector_buffer, kSectorBufferBytes) is the ATA layer's state (ata_state.h).

// Reads `count` sectors (at most 11) after a read command; returns a DriveStatusCode.
uint16_t ata_read_pio(uint8_t count);
