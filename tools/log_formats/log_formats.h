// Byte layouts of the five files that qrxlog writes into its defects directory, and of the drive's
// error log that they are made from. qrxreport reads the files by these; the tests and the fuzzers
// check the files with them. The program keeps constants of its own and sees none of these, so
// that a slip in either shows as a difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace log_format {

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
// Each byte of the mark: a key that holds one anywhere stays as often as it was read.
constexpr uint8_t kMarkByte = 0xFF;
// One zone of the map: 2^21 sectors of 512 bytes, 1 GB.
constexpr unsigned kZoneShift = 21;
constexpr uint64_t kSectorsPerZone = uint64_t{1} << kZoneShift;
// Both text files end each line so.
constexpr std::string_view kLineEnd = "\r\n";

// The error log as the drive keeps it: the header in one sector, each record in a sector of its
// own, every sector in the byte order the drive delivers it.
namespace drive_log {
constexpr size_t kSectorBytes = 512;
constexpr uint64_t kHeaderLba = 1;
constexpr uint64_t kFirstRecordLba = 2;  // record i at LBA kFirstRecordLba + i
// Header word 0, 16 bits little-endian: the LBA after the last record, so the record count is
// word 0 - kFirstRecordLba in 16 bits.
constexpr size_t kEndLbaOffset = 0;
constexpr size_t kStateOffset = 6;  // the test's state, see defect_txt::kStateRecorded
constexpr size_t kStepOffset = 7;   // the test's step, see defect_txt::kStepAllPassed
constexpr size_t kHeaderBytes = 16;  // the header bytes that the files keep
constexpr size_t kRecordBytes = 8;   // the first bytes of a record sector, the ones the files keep
// Within a record sector: bits 31 to 0 of the defect's 48-bit LBA (the record's key), most
// significant first, then bits 47 to 40 and 39 to 32, then the test's other byte and its step.
constexpr size_t kLbaBits31To24 = 0;
constexpr size_t kLbaBits23To16 = 1;
constexpr size_t kLbaBits15To8 = 2;
constexpr size_t kLbaBits7To0 = 3;
constexpr size_t kLbaBits47To40 = 4;
constexpr size_t kLbaBits39To32 = 5;
constexpr size_t kRecordOther = 6;
constexpr size_t kRecordStep = 7;
}  // namespace drive_log

namespace defect_bin {
constexpr size_t kHeaderBytes = drive_log::kHeaderBytes;
constexpr size_t kCountOffset = 0;  // 16 bits, little-endian
constexpr size_t kCountBytes = 2;
// Past the count the file holds the sector's bytes a 16-bit word at a time, the two bytes of
// each word swapped: file byte k is sector byte k ^ 1.
constexpr size_t kWordBytes = 2;
constexpr size_t swapped(size_t sector_byte) { return sector_byte ^ 1; }
constexpr size_t kStepOffset = swapped(drive_log::kStepOffset);
constexpr size_t kMarkerOffset = swapped(drive_log::kStateOffset);
constexpr size_t kRecordBytes = drive_log::kRecordBytes;
// Within a record: which bits of the 48-bit LBA each byte holds.
constexpr size_t kLbaBits23To16 = swapped(drive_log::kLbaBits23To16);
constexpr size_t kLbaBits31To24 = swapped(drive_log::kLbaBits31To24);
constexpr size_t kLbaBits7To0 = swapped(drive_log::kLbaBits7To0);
constexpr size_t kLbaBits15To8 = swapped(drive_log::kLbaBits15To8);
constexpr size_t kLbaBits39To32 = swapped(drive_log::kLbaBits39To32);
constexpr size_t kLbaBits47To40 = swapped(drive_log::kLbaBits47To40);
constexpr size_t kRecordStep = swapped(drive_log::kRecordStep);
constexpr size_t kRecordOther = swapped(drive_log::kRecordOther);
}  // namespace defect_bin

namespace defect_txt {
constexpr std::string_view kTitle = "Corvellinax Rev 1_05  03.02.04";
constexpr size_t kTextColumns = 78;  // every header line is blank-filled to here, then CR LF
constexpr size_t kHeaderLineBytes = kTextColumns + kLineEnd.size();
constexpr size_t kHeaderBytes = kTitle.size() + 3 * kHeaderLineBytes;  // 270
constexpr size_t kRecordLineBytes = 45;
// 1-based line numbers.
constexpr size_t kTitleLine = 1;
constexpr size_t kBlankLine = 2;
constexpr size_t kCountLine = 3;
constexpr size_t kFirstRecordLine = 4;  // record 0
// The count line: the prefix, and when the drive recorded its test, the count and how far the
// test came.
constexpr std::string_view kCountPrefix = "Number errors: ";
constexpr std::string_view kAllPassed = "   All test PASS";
constexpr std::string_view kCurrentStep = "   Current Step:";
constexpr uint8_t kStateRecorded = 0x21;
constexpr uint8_t kStepAllPassed = 0x41;
// A record line: "%05u", the record's number from 0, the label, the 48-bit LBA in 12 hex digits,
// the gap, its "%05u" position in Gb, the step label and the step in 2 hex digits.
constexpr std::string_view kLbaLabel = "  LBA: ";
constexpr std::string_view kPositionGap = "  ";
constexpr std::string_view kStepLabel = "Gb  Step: ";
// The position: the LBA in 1 MB units as a signed 32-bit number, over 1024.
constexpr uint64_t kSectorsPerMegabyte = 2048;
constexpr int32_t kMegabytesPerGigabyte = 1024;
static_assert(kSectorsPerMegabyte * kMegabytesPerGigabyte == kSectorsPerZone);
}  // namespace defect_txt

namespace sorted_txt {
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
constexpr size_t kRecordBytes = 9;  // the key as in sorted.bin, then the flag, then zeros
constexpr size_t kRecordFlagOffset = 4;
constexpr uint8_t kRecordFlag = 0x01;
constexpr size_t kTrailerOffset = kHeaderBytes + kRecords * kRecordBytes;
constexpr size_t kTrailerBytes = 258;  // the sorted count, 16 bits little-endian, then zeros
constexpr size_t kFileBytes = kTrailerOffset + kTrailerBytes;
static_assert(kFileBytes == 36325);
}  // namespace defect_dft

}  // namespace log_format
