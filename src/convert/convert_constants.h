// What several files of the conversion share: the task-file values of its reads, the line
// builder's bytes, the screen's first column, the formats of model and serial, and the export's
// limit. What one file alone uses stands in that file.
#pragma once

#include <cstdint>

namespace convert {

// ---- Drive commands and their task-file values ------------------------------------------------

// The commands themselves are the drive layer's (ata_op in ata/ata_constants.h).
constexpr uint8_t kDeviceLba = 0xE0;  // device 0, LBA addressing
constexpr uint16_t kCommandToDataDelayMs = 1;

// ---- Text line builder ------------------------------------------------------------------------

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

// ---- Screen -----------------------------------------------------------------------------------

constexpr uint16_t kFirstColumn = 1;

constexpr const char kModelFormat[] = "Drive Model: %s\n";
constexpr const char kSerialFormat[] = "Drive Serial: %s\n";

// ---- defect.dft -------------------------------------------------------------------------------

constexpr uint16_t kDftMaxEntries = 4000;

}  // namespace convert
