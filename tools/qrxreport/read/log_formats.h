// Byte layouts of the five files that qrxlog writes into its defects directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qrxreport {

namespace file_name {
constexpr std::string_view kDefectBin = "defect.bin";
constexpr std::string_view kDefectTxt = "defect.txt";
constexpr std::string_view kSortedTxt = "sorted.txt";
constexpr std::string_view kSortedBin = "sorted.bin";
constexpr std::string_view kDefectDft = "defect.dft";
// The program's record of the run beside the five files (docs/qrxlog-run.md); older programs
// write none.
constexpr std::string_view kRunRecord = "qrxlog-run.json";
}  // namespace file_name

// The program keeps at most this many keys for the sort; later records are listed but not sorted.
constexpr size_t kSortedCapacity = 12000;
// The value the sort writes over a repeated key; a key holding any byte 0xFF is never replaced.
constexpr uint32_t kDuplicateMark = 0xFFFFFFFF;
// One zone of the map: 2^21 sectors of 512 bytes, 1 GB.
constexpr unsigned kZoneShift = 21;
constexpr uint64_t kSectorsPerZone = uint64_t{1} << kZoneShift;

namespace defect_bin {
constexpr size_t kHeaderBytes = 16;
constexpr size_t kCountOffset = 0;   // 16 bits, little-endian
constexpr size_t kStepOffset = 6;    // header sector byte 7
constexpr size_t kMarkerOffset = 7;  // header sector byte 6
constexpr size_t kRecordBytes = 8;
// Within a record: which bits of the 48-bit LBA each byte holds.
constexpr size_t kLbaBits23To16 = 0;
constexpr size_t kLbaBits31To24 = 1;
constexpr size_t kLbaBits7To0 = 2;
constexpr size_t kLbaBits15To8 = 3;
constexpr size_t kLbaBits39To32 = 4;
constexpr size_t kLbaBits47To40 = 5;
constexpr size_t kRecordStep = 6;
constexpr size_t kRecordOther = 7;
}  // namespace defect_bin

namespace defect_txt {
constexpr std::string_view kTitle = "Corvellinax Rev 1_05  03.02.04";
constexpr size_t kTextColumns = 78;  // every header line is blank-filled to here, then CR LF
constexpr size_t kHeaderLineBytes = kTextColumns + 2;
constexpr size_t kHeaderBytes = kTitle.size() + 3 * kHeaderLineBytes;  // 270
constexpr size_t kRecordLineBytes = 45;
// 1-based line numbers.
constexpr size_t kTitleLine = 1;
constexpr size_t kBlankLine = 2;
constexpr size_t kCountLine = 3;
constexpr size_t kFirstRecordLine = 4;  // record 0
constexpr std::string_view kCountPrefix = "Number errors: ";
constexpr std::string_view kAllPassed = "   All test PASS";
constexpr std::string_view kCurrentStep = "   Current Step:";
constexpr uint8_t kStateRecorded = 0x21;
constexpr uint8_t kStepAllPassed = 0x41;
constexpr std::string_view kLbaLabel = "  LBA: ";
constexpr std::string_view kStepLabel = "Gb  Step: ";
}  // namespace defect_txt

namespace sorted_txt {
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kStars = "****************************************************";
constexpr std::string_view kBanner = "*** VEM/VEK Error Log File (Ver.1.04 15.12.2003) ***";
constexpr std::string_view kDatePrefix = "File Creation Date: ";
constexpr std::string_view kTimePrefix = "File Creation Time: ";
constexpr std::string_view kModelPrefix = "Drive Model: ";
constexpr std::string_view kSerialPrefix = "Drive Serial: ";
constexpr std::string_view kAllDefectsPrefix = "All Defects: ";
constexpr std::string_view kSortedDefectsPrefix = "Sorted Defects: ";
constexpr size_t kHeaderLines = 11;
// Entry line: "%5d  LBA: %08X", the entry's number from 1, then its key.
constexpr size_t kEntryNumberColumns = 5;
constexpr std::string_view kEntryLabel = "  LBA: ";
constexpr size_t kEntryKeyDigits = 8;
// 1-based line numbers.
constexpr size_t kStarsLine = 1;
constexpr size_t kBannerLine = 2;
constexpr size_t kStarsAgainLine = 3;
constexpr size_t kBlankLine = 4;
constexpr size_t kDateLine = 5;
constexpr size_t kTimeLine = 6;
constexpr size_t kModelLine = 7;
constexpr size_t kSerialLine = 8;
constexpr size_t kAllDefectsLine = 9;
constexpr size_t kSortedDefectsLine = 10;
constexpr size_t kModelMaxChars = 38;
constexpr size_t kSerialMaxChars = 20;
}  // namespace sorted_txt

namespace sorted_bin {
constexpr size_t kCountBytes = 2;  // 16 bits, little-endian
constexpr size_t kKeyBytes = 4;    // 32 bits, little-endian
}  // namespace sorted_bin

namespace defect_dft {
constexpr size_t kHeaderBytes = 67;
constexpr uint8_t kHeaderStart[] = {0x00, 0x00, 0x01, 0xA4, 0x8D, 0x00, 0x00};  // then zeros
constexpr size_t kRecords = 4000;  // also the most keys the file can take
constexpr size_t kRecordBytes = 9;
constexpr size_t kRecordFlagOffset = 4;
constexpr uint8_t kRecordFlag = 0x01;
constexpr size_t kTrailerOffset = kHeaderBytes + kRecords * kRecordBytes;
constexpr size_t kTrailerBytes = 258;  // the sorted count, 16 bits little-endian, then zeros
constexpr size_t kFileBytes = kTrailerOffset + kTrailerBytes;
static_assert(kFileBytes == 36325);
}  // namespace defect_dft

}  // namespace qrxreport
