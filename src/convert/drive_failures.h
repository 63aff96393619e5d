// The run's record of failed drive commands: each command the conversion issues is noted once it
// is over, and one that the drive did not carry out whole goes to the list.
#pragma once

#include <cstdint>

#include "platform/process_state.h"

// Notes the drive command just over: a failure when the drive layer decoded a condition, or when
// a read moved less than its sector. `lba` is the one sent (has_lba false for a command without
// one), `record` the record it reads, or kNoRecord.
void note_drive_command(uint8_t command, bool has_lba, uint16_t lba, uint16_t record);

// Whether any drive command of the run failed.
bool drive_commands_failed();
