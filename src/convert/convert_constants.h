// The texts, sizes, screen positions and file names of the conversion.
#pragma once

#include <cstdint>

namespace convert {

// ---- Sizes ------------------------------------------------------------------------------------

constexpr int kModelChars = 38;
constexpr int kSerialChars = 20;

// ---- Drive commands and their task-file values ------------------------------------------------

// The commands themselves are the drive layer's (ata_op in ata/ata_regs.h).
constexpr uint8_t kDeviceLba = 0xE0;  // device 0, LBA addressing
constexpr uint8_t kHeaderReadFeatures = 0;
constexpr uint8_t kRecordReadFeatures = 1;
constexpr uint16_t kHeaderLba = 1;
constexpr uint16_t kFirstRecordLba = 2;
constexpr uint16_t kCommandToDataDelayMs = 1;

// ---- IDENTIFY DEVICE data (sector buffer words, each high byte first) -------------------------

constexpr int kIdentifyModelWord = 27;
constexpr int kIdentifySerialWord = 10;

// ---- Log header sector ------------------------------------------------------------------------

constexpr uint16_t kHeaderCountBias = 2;  // word 0 holds the record count plus this
constexpr int kDefectBinHeaderBytes = 16;
constexpr int kHeaderMarkerWord = 3;  // low byte: state marker, high byte: step
constexpr uint8_t kStateRecorded = 0x21;
constexpr uint8_t kStepAllPassed = 0x41;

// ---- Record sector ----------------------------------------------------------------------------

constexpr int kDefectBinRecordBytes = 8;
constexpr int kRecordStepWord = 3;  // high byte: the step value

// ---- Text line builder ------------------------------------------------------------------------

constexpr int kLineCr = 78;
constexpr int kLineLf = 79;
constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr int kRecordLineBytes = 45;

// ---- Gigabyte position of a record ------------------------------------------------------------

constexpr int kGbShift = 11;          // L / 2048, kept to 32 bits
constexpr int32_t kGbDivisor = 1024;  // then / 1024 as a signed number

// ---- Screen -----------------------------------------------------------------------------------

constexpr const char kBannerStars[] =
    "*************************************************************";
constexpr const char kBannerTitle[] =
    "***** VEM/VEK Error Log Converter (Ver.1.05 03.02.2004) *****";
constexpr const char kBannerPurpose[] =
    "*****        Defect log reader for the QRX card         *****";
static_assert(sizeof(kBannerStars) == 62 && sizeof(kBannerTitle) == 62 &&
              sizeof(kBannerPurpose) == 62);

constexpr uint16_t kBannerFirstRow = 1;
constexpr uint16_t kModelRow = 5;
constexpr uint16_t kSerialRow = 6;
constexpr uint16_t kLoadProgressRow = 8;
constexpr uint16_t kSortProgressRow = 9;
constexpr uint16_t kTableFullRow = 10;
constexpr uint16_t kFirstColumn = 1;

constexpr const char kModelFormat[] = "Drive Model: %s\n";
constexpr const char kSerialFormat[] = "Drive Serial: %s\n";
// The record number counts past 32,767, as the record count does.
constexpr const char kLoadProgressFormat[] = "  %5u Defects Loaded...";
constexpr const char kSortProgressFormat[] = "  %5d Defects Sorted...";
constexpr const char kTableFullText[] = "Table full: only the first 12000 defects are sorted.";

constexpr uint16_t kFailureColumn = 36;
constexpr uint16_t kFailureMessageRow = 17;
constexpr uint16_t kFailurePromptRow = 19;
constexpr const char kCreateErrorText[] = "FILE CREATE ERROR";
constexpr const char kWriteErrorText[] = "FILE WRITE ERROR";
constexpr const char kCloseErrorText[] = "FILE CLOSE ERROR";
constexpr const char kFailurePromptText[] = "Operation Aborted   Exit - <ESC>";

constexpr uint16_t kClosingColumn = 3;
constexpr uint16_t kClosingRow = 14;
constexpr uint16_t kRefusalDetailColumn = 4;
constexpr uint16_t kRefusalDetailRow = 15;
constexpr const char kClosingText[] = "Files: defect.*, sorted.* - Created.";
constexpr const char kDftRefusalText[] = "*.dft format don't support >4000 defects.";
constexpr const char kDftNotCreatedText[] = "File defect.dft don't created.";

// ---- defect.txt -------------------------------------------------------------------------------

constexpr const char kTitleText[] = "Corvellinax Rev 1_05  03.02.04";
constexpr const char kCountLabel[] = "Number errors: ";
constexpr const char kAllPassedText[] = "   All test PASS";
constexpr const char kCurrentStepText[] = "   Current Step:";
constexpr const char kRecordLbaLabel[] = "  LBA: ";
constexpr const char kRecordGbGap[] = "  ";
constexpr const char kRecordStepLabel[] = "Gb  Step: ";

// ---- sorted.txt -------------------------------------------------------------------------------

constexpr const char kSortedStarsLine[] = "****************************************************\n";
constexpr const char kSortedTitleLine[] = "*** VEM/VEK Error Log File (Ver.1.04 15.12.2003) ***\n";
constexpr const char kSortedDateFormat[] = "File Creation Date: %d.%d.%d\n";
constexpr const char kSortedTimeFormat[] = "File Creation Time: %2d:%02d:%02d\n";
constexpr const char kSortedCountsFormat[] = "All Defects: %5d\nSorted Defects: %5d\n";
constexpr const char kSortedEntryFormat[] = "%5d  LBA: %02X%02X%02X%02X\n";

// ---- defect.dft -------------------------------------------------------------------------------

constexpr uint16_t kDftMaxEntries = 4000;
constexpr int kDftHeaderBytes = 67;
constexpr uint8_t kDftHeaderLead[] = {0x00, 0x00, 0x01, 0xA4, 0x8D, 0x00, 0x00};
constexpr int kDftRecordBytes = 9;
constexpr uint8_t kDftRecordFlag = 0x01;  // byte 4 of a record that holds a key
constexpr int kDftTrailerBytes = 258;

// ---- Output files -----------------------------------------------------------------------------

constexpr const char kDefectBinPath[] = "defects\\defect.bin";
constexpr const char kDefectTxtPath[] = "defects\\defect.txt";
constexpr const char kSortedTxtPath[] = "defects\\sorted.txt";
constexpr const char kSortedBinPath[] = "defects\\sorted.bin";
constexpr const char kDefectDftPath[] = "defects\\defect.dft";
constexpr const char kTextWriteMode[] = "w";

}  // namespace convert
