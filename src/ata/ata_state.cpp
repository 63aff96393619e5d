/*
 * Storage of the sector buffer, zeroed at start-up and on reset.
 */
#include "ata/ata_state.h"

#include <cstring>

constinit uint8_t sector_buffer[kSectorBufferBytes]{};

void ata_reset_state() {
  std::memset(sector_buffer, 0, sizeof sector_buffer);
}
