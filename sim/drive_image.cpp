#include "sim/drive_image.h"

#include <algorithm>
#include <cstring>

#include "sim/ata_registers.h"

namespace sim {

uint32_t DriveImage::sectors() const {
  return static_cast<uint32_t>((bytes_.size() + ata::kSectorBytes - 1) / ata::kSectorBytes);
}

void DriveImage::read_sector(uint32_t lba, uint8_t* out) const {
  std::memset(out, 0, ata::kSectorBytes);
  const uint64_t offset = uint64_t{lba} * ata::kSectorBytes;
  if (offset >= bytes_.size()) return;
  const size_t length = std::min<uint64_t>(ata::kSectorBytes, bytes_.size() - offset);
  std::memcpy(out, bytes_.data() + offset, length);
}

}  // namespace sim
