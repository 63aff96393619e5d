// What the drive layer's files share: the commands it sends, the condition codes it returns, the
// timer wait, and the place of its messages. What one file alone uses stands in it.
#pragma once

#include <cstdint>

#include "card/task_file.h"

// Command register (offset 7, written): the commands this program sends.
namespace ata_op {
constexpr uint8_t kRecalibrate = 0x10;
constexpr uint8_t kReadSectors = 0x20;
constexpr uint8_t kIdentifyDevice = 0xEC;
}  // namespace ata_op

// ---- Condition codes --------------------------------------------------------------------------

// The drive condition that a command, a transfer or a decoder found; 0 = none.
using DriveStatusCode = uint16_t;

namespace drive_code {
constexpr DriveStatusCode kNone = 0;
constexpr DriveStatusCode kAddressMarkNotFound = 1;
constexpr DriveStatusCode kIdNotFound = 2;
constexpr DriveStatusCode kUncorrectable = 3;
constexpr DriveStatusCode kWriteFault = 4;
constexpr DriveStatusCode kCorrected = 5;
constexpr DriveStatusCode kAborted = 7;
constexpr DriveStatusCode kTrack0NotFound = 8;
constexpr DriveStatusCode kOtherError = 9;
constexpr DriveStatusCode kSeekNotComplete = 10;
constexpr DriveStatusCode kBusy = 15;
constexpr DriveStatusCode kNotReady = 16;
}  // namespace drive_code

// ---- Waits ------------------------------------------------------------------------------------

namespace ata_wait {
// The wait after a command's write and between the polls of a busy wait: one card timer unit.
constexpr uint16_t kTimerUnits = 1;
}  // namespace ata_wait

constexpr int kSectorWords = 256;

// ---- Screen -------------------------------------------------------------------------------------

// Where the drive layer's messages start: the conditions' and the reset's.
namespace ata_screen {
constexpr uint16_t kMessageColumn = 34;
constexpr uint16_t kMessageRow = 12;
}  // namespace ata_screen
