/*
 * Decodes the bytes of defect.bin into records and formats values the way the program's text files
 * show them. decode_defect_bin tolerates short input and reports what it found, leaving the
 * judgement to the caller. The line functions rebuild defect.txt text from decoded values, so
 * widths, blanks and line ends must stay exact.
 */
#include "tools/qrxreport/read/defect_records.h"

#include <cstdio>

#include "tools/log_formats/log_formats.h"

namespace qrxreport {

DefectBin decode_defect_bin(const std::vector<uint8_t>& bytes) {
  namespace f = log_format::defect_bin;
  DefectBin bin;
  if (bytes.size() < f::kHeaderBytes) return bin;
  bin.has_header = true;
  // Low byte first: the bytes 34 12 give 0x1234.
  bin.count = static_cast<uint16_t>(bytes[f::kCountOffset] | bytes[f::kCountOffset + 1] << 8);
  bin.state_marker = bytes[f::kMarkerOffset];
  bin.step = bytes[f::kStepOffset];
  const size_t whole = (bytes.size() - f::kHeaderBytes) / f::kRecordBytes;
  // Takes the smaller of what the header claims and what the file holds. With a count of 5 and
  // three and a half records present, 3 are decoded and the half is dropped; count stays 5, so the
  // shortage remains visible.
  const size_t n = whole < bin.count ? whole : bin.count;
  bin.records.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* r = bytes.data() + f::kHeaderBytes + i * f::kRecordBytes;
    DefectRecord record;
    // Each byte is widened before its shift, because a shift by 32 or 40 does not fit an int.
    record.lba = uint64_t{r[f::kLbaBits47To40]} << 40 | uint64_t{r[f::kLbaBits39To32]} << 32 |
                 uint64_t{r[f::kLbaBits31To24]} << 24 | uint64_t{r[f::kLbaBits23To16]} << 16 |
                 uint64_t{r[f::kLbaBits15To8]} << 8 | uint64_t{r[f::kLbaBits7To0]};
    record.step = r[f::kRecordStep];
    record.other = r[f::kRecordOther];
    bin.records.push_back(record);
  }
  return bin;
}

std::string defect_txt_count_line(uint16_t count, uint8_t state_marker, uint8_t step) {
  namespace f = log_format::defect_txt;
  std::string line(f::kCountPrefix);
  if (state_marker == f::kStateRecorded) {
    char digits[8];
    std::snprintf(digits, sizeof(digits), "%05u", unsigned{count});
    line += digits;
    line += step == f::kStepAllPassed ? f::kAllPassed : f::kCurrentStep;
  }
  // Pads with blanks to the fixed width; without the recorded marker only the prefix and blanks
  // remain.
  line.resize(f::kTextColumns, ' ');
  return line + "\r\n";
}

uint16_t gigabyte_position(uint64_t lba) {
  const auto sectors_2k = static_cast<int32_t>(static_cast<uint32_t>(lba >> 11));
  // LBA 2097152 gives 1024 and so position 1. LBA 0x7FFFFE00000 gives -1024, then -1, which prints
  // as 65535. Division rounds toward zero, so a right shift would differ for negative values.
  return static_cast<uint16_t>(sectors_2k / 1024);
}

std::string defect_txt_record_line(size_t index, const DefectRecord& record) {
  // The program prints 16-bit values with five digits, so the index wraps like its counter.
  char number[8], position[8], step[4];
  std::snprintf(number, sizeof(number), "%05u", static_cast<unsigned>(index & 0xFFFF));
  std::snprintf(position, sizeof(position), "%05u", unsigned{gigabyte_position(record.lba)});
  std::snprintf(step, sizeof(step), "%02X", unsigned{record.step});
  namespace f = log_format::defect_txt;
  return std::string(number) + std::string(f::kLbaLabel) + lba_hex(record.lba) +
         std::string(f::kPositionGap) + position + std::string(f::kStepLabel) + step +
         std::string(log_format::kLineEnd);
}

std::string key_hex(uint32_t key) {
  char text[16];
  std::snprintf(text, sizeof(text), "%08X", static_cast<unsigned>(key));
  return text;
}

std::string lba_hex(uint64_t lba) {
  char text[24];
  // Twelve is a minimum width, so only an LBA within 48 bits keeps the column fixed.
  std::snprintf(text, sizeof(text), "%012llX", static_cast<unsigned long long>(lba));
  return text;
}

}  // namespace qrxreport
