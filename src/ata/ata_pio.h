// Programmed-I/O transfer of sector data into the program-wide sector buffer.
#pragma once

#include <cstdint>

constexpr int kSectorBytes = 512;
constexpr int kSectorBufferBytes = 6048;  // room for 11 whole sectors

// Every data word is stored high byte first.
extern uint8_t sector_buffer[kSectorBufferBytes];

// Reads `count` sectors (at most 11) after a read command; returns a DriveStatusCode.
uint16_t ata_read_pio(uint8_t count);
