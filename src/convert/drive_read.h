// One READ SECTORS of a single sector into the sector buffer. The drive layer shows any condition
// it meets; the conversion goes on with whatever the buffer then holds, and a failure goes to the
// run's record.
#pragma once

#include <cstdint>

// `record` is the record the sector holds, or kNoRecord.
void log_read_sector(uint8_t features, uint16_t lba, uint16_t record);
