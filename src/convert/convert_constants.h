// What several files of the conversion share: the sizes of the drive's texts, the task-file values
// of its reads, the log's markers, the line builder's bytes, the formats of model and serial, and
// the export's limit. What one file alone uses stands in that file.
#pragma once

#include <cstdint>

namespace convert {

// ---- Sizes ------------------------------------------------------------------------------------

constexpr int kModelChars = 38;
constexpr int kSerialChars = 20;

// ---- Drive commands and their task-file values ------------------------------------------------

// The commands themselves are the drive layer's (ata_op in ata/ata_constants.h).
constexpr uint8_t kDeviceLba = 0xE0;  // device 0, LBA addressing
constexpr uint16_t kHeaderLba = 1;
constexpr uint16_t kFirstRecordLba = 2;
constexpr uint16_t kCommandToDataDelayMs = 1;

// ---- Log header sector ------------------------------------------------------------------------

constexpr uint8_t kStateRecorded = 0x21;
constexpr uint8_t kStepAllPassed = 0x41;

// ---- Text line builder ------------------------------------------------------------------------

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr int kRecordLineBytes = 45;

// ---- Screen -----------------------------------------------------------------------------------

constexpr uint16_t kFirstColumn = 1;

constexpr const char kModelFormat[] = "Drive Model: %s\n";
constexpr const char kSerialFormat[] = "Drive Serial: %s\n";

// ---- defect.dft -------------------------------------------------------------------------------

constexpr uint16_t kDftMaxEntries = 4000;

}  // namespace convert
