// The simulated drive's medium: raw 512-byte sectors, LBA k at offset 512 * k, each sector in the
// order in which the drive delivers its bytes (byte 2n is the low byte of data word n).
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

class DriveImage {
 public:
  explicit DriveImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // Sectors the image holds; a partial last sector counts, its missing bytes read as zeros.
  uint32_t sectors() const;
  // Copies sector `lba` to `out` (512 bytes); sectors past the end read as zeros.
  void read_sector(uint32_t lba, uint8_t* out) const;

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace sim
