// The records of defect.bin and the defect.txt lines the program makes of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qrxreport {

struct DefectRecord {
  uint64_t lba = 0;  // 48 bits
  uint8_t step = 0;
  uint8_t other = 0;
  uint32_t key() const { return static_cast<uint32_t>(lba); }  // the sort key: LBA bits 31 to 0
};

struct DefectBin {
  bool has_header = false;  // at least the 16 header bytes are there
  uint16_t count = 0;       // the record count at offset 0
  uint8_t state_marker = 0;
  uint8_t step = 0;
  std::vector<DefectRecord> records;  // every complete record in the file, at most `count`
};

DefectBin decode_defect_bin(const std::vector<uint8_t>& bytes);

// Line 3 of defect.txt for the header's count, state marker and step, CR LF included.
std::string defect_txt_count_line(uint16_t count, uint8_t state_marker, uint8_t step);

// The 45-byte line of record `index`, CR LF included.
std::string defect_txt_record_line(size_t index, const DefectRecord& record);

// The gigabyte position the program prints: LBA bits 11 to 42 read as a signed number, / 1024.
uint16_t gigabyte_position(uint64_t lba);

// Key as the program prints it: eight upper-case hexadecimal digits.
std::string key_hex(uint32_t key);
// A 48-bit LBA as twelve upper-case hexadecimal digits.
std::string lba_hex(uint64_t lba);

}  // namespace qrxreport
