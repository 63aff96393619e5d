// What the ATA layer keeps for one run: the sector buffer that the PIO reads fill.
// ata_reset_state clears it as a fresh process has it (program_reset does it for every run).
#pragma once

#include <cstdint>

// Room for 11 whole sectors; every data word is stored high byte first.
constexpr int kSectorBufferBytes = 6048;

extern constinit uint8_t sector_buffer[kSectorBufferBytes];

void ata_reset_state();
