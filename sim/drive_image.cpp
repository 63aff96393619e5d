/*
 * Reads 512-byte sectors from a vector or, when fd_ is not negative, from a file, with size_ as
 * the limit for both.
 */
#include "sim/drive_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "sim/ata_registers.h"

namespace sim {

DriveImage::DriveImage(std::vector<uint8_t> bytes)
    : bytes_(std::move(bytes)), size_(bytes_.size()) {}

DriveImage::DriveImage(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd_ >= 0 && fstat(fd_, &st) == 0) size_ = static_cast<uint64_t>(st.st_size);
}

DriveImage::DriveImage(DriveImage&& other) noexcept
    : bytes_(std::move(other.bytes_)), fd_(other.fd_), size_(other.size_) {
  // Both objects would otherwise close the same descriptor.
  other.fd_ = -1;
  other.size_ = 0;
}

DriveImage::~DriveImage() {
  if (fd_ >= 0) ::close(fd_);
}

uint32_t DriveImage::sectors() const {
  return static_cast<uint32_t>((size_ + ata::kSectorBytes - 1) / ata::kSectorBytes);
}

void DriveImage::read_sector(uint32_t lba, uint8_t* out) const {
  std::memset(out, 0, ata::kSectorBytes);
  // Widened first: in 32 bits, sector 8,388,608 times 512 would wrap to offset 0.
  const uint64_t offset = uint64_t{lba} * ata::kSectorBytes;
  if (offset >= size_) return;
  const size_t length = std::min<uint64_t>(ata::kSectorBytes, size_ - offset);
  if (fd_ < 0) {
    std::memcpy(out, bytes_.data() + offset, length);
    return;
  }
  size_t done = 0;
  while (done < length) {
    // pread() may return fewer bytes than asked, so the loop asks for the rest at offset + done;
    // the file's own position is not moved.
    const ssize_t n = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
    if (n <= 0) break;  // a file cut short while the run goes on reads as zeros from there
    done += static_cast<size_t>(n);
  }
}

}  // namespace sim
