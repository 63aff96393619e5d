// Builds drive images that hold an error log as the drive keeps it: sector 1 the header, record i
// in sector i + 2, every sector in the byte order the drive delivers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

constexpr size_t kImageSectorBytes = 512;

struct LogRecord {
  uint64_t lba = 0;   // 48 bits: sector bytes 4, 5, 0, 1, 2, 3, most significant first
  uint8_t step = 0;   // sector byte 7
  uint8_t other = 0;  // sector byte 6
};

class LogImageBuilder {
 public:
  static constexpr uint8_t kStateRecorded = 0x21;
  static constexpr uint8_t kStepAllPassed = 0x41;
  // Header word 0 holds the record count plus 2 in 16 bits, and the reader takes the count back
  // as word 0 - 2 in 16 bits: this many records wrap word 0 round to 0.
  static constexpr size_t kMaxRecords = 0x10000 - 2;

  // Header bytes 6 and 7.
  LogImageBuilder& marker(uint8_t state, uint8_t step);
  // One of the header bytes the reader copies without meaning (2 to 5, 8 to 15).
  LogImageBuilder& header_byte(size_t offset, uint8_t value);
  // Header word 0 as stored, instead of the record count plus 2.
  LogImageBuilder& header_word0(uint16_t value);
  LogImageBuilder& add(const LogRecord& record);
  LogImageBuilder& add(uint64_t lba, uint8_t step = 0, uint8_t other = 0);

  size_t record_count() const { return records_.size(); }
  std::vector<uint8_t> build() const;

 private:
  uint8_t header_[16] = {};
  std::optional<uint16_t> word0_;
  std::vector<LogRecord> records_;
};

// Writes an image to a file; false when it cannot.
bool write_image_file(const std::string& path, const std::vector<uint8_t>& image);

}  // namespace sim
