// One READ SECTORS of a single sector into the sector buffer. The drive layer shows any condition
// it meets; the conversion goes on with whatever the buffer then holds.
#pragma once

#include <cstdint>

void log_read_sector(uint8_t features, uint16_t lba);
