/*
 * Serves 512-byte sectors from a vector in memory or from an open file, and fd_ tells which:
 * negative means memory. Both constructors set up size_, and sectors() and read_sector() measure
 * against it. A failed open leaves it at 0, so the image has no sectors and a read gives zeros
 * without touching either source.
 */
#include "sim/drive/drive_image.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/checked_open.h"
#include "sim/drive/ata_registers.h"

namespace sim {

namespace {

// A block device has no size of its own in its inode; the kernel tells it.
bool size_of(int fd, const struct stat& st, uint64_t* bytes) {
  if (S_ISREG(st.st_mode)) {
    *bytes = static_cast<uint64_t>(st.st_size);
    return true;
  }
  return ioctl(fd, BLKGETSIZE64, bytes) == 0;
}

}  // namespace

int open_drive_image(const std::string& path, uint64_t* bytes) {
  const platform::OpenRule rule{.links = platform::Links::kFollow, .allow_block_device = true};
  struct stat st;
  const int fd = platform::open_checked(path, O_RDONLY, rule, &st);
  if (fd < 0 || size_of(fd, st, bytes)) return fd;
  // close() may set errno itself, so the ioctl's error is kept across it for the caller.
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

DriveImage::DriveImage(std::vector<uint8_t> bytes)
    : bytes_(std::move(bytes)), size_(bytes_.size()) {}

DriveImage::DriveImage(const std::string& path) {
  uint64_t bytes = 0;
  fd_ = open_drive_image(path, &bytes);
  if (fd_ >= 0) size_ = bytes;
}

DriveImage::DriveImage(DriveImage&& other) noexcept
    : bytes_(std::move(other.bytes_)), fd_(other.fd_), size_(other.size_) {
  // The destructor closes a non-negative fd_, so the source must give its descriptor up or it
  // would be closed twice; size 0 keeps later reads off its emptied vector.
  other.fd_ = -1;
  other.size_ = 0;
}

DriveImage::~DriveImage() {
  if (fd_ >= 0) ::close(fd_);
}

uint64_t DriveImage::sectors() const {
  return (size_ + ata::kSectorBytes - 1) / ata::kSectorBytes;
}

void DriveImage::read_sector(uint64_t lba, uint8_t* out) const {
  std::memset(out, 0, ata::kSectorBytes);
  const uint64_t offset = lba * ata::kSectorBytes;
  if (offset >= size_) return;
  // With a size of 700, sector 1 starts at 512 and gets 188 bytes; the memset above supplies the
  // other 324.
  const size_t length = std::min<uint64_t>(ata::kSectorBytes, size_ - offset);
  if (fd_ < 0) {
    std::memcpy(out, bytes_.data() + offset, length);
    return;
  }
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
    if (n <= 0) break;  // a file cut short while the run goes on reads as zeros from there
    done += static_cast<size_t>(n);
  }
}

}  // namespace sim
