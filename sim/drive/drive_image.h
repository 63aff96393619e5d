// The simulated drive's medium: raw 512-byte sectors, LBA k at offset 512 * k, each sector in the
// order in which the drive delivers its bytes (byte 2n is the low byte of data word n). It is held
// in memory, or read from its file sector by sector, so that a large image costs no memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Opens the drive image at `path` for reading: a regular file, or a block device, reached through
// a symlink if need be, never a FIFO or any other device (the name is looked at and the very file
// looked at is opened). Returns the descriptor and the image's size in bytes (a block device's
// from the kernel), or -1 with errno set.
int open_drive_image(const std::string& path, uint64_t* bytes);

class DriveImage {
 public:
  explicit DriveImage(std::vector<uint8_t> bytes);
  // The image in the file at `path` (see open_drive_image); an image of no sectors when it
  // cannot be read.
  explicit DriveImage(const std::string& path);
  DriveImage(DriveImage&& other) noexcept;
  DriveImage(const DriveImage&) = delete;
  DriveImage& operator=(const DriveImage&) = delete;
  DriveImage& operator=(DriveImage&&) = delete;
  ~DriveImage();

  // Sectors the image holds; a partial last sector counts, its missing bytes read as zeros.
  uint64_t sectors() const;
  // Copies sector `lba` to `out` (512 bytes); sectors past the end read as zeros.
  void read_sector(uint64_t lba, uint8_t* out) const;

 private:
  std::vector<uint8_t> bytes_;
  int fd_ = -1;  // the image's file, when it is read from one
  uint64_t size_ = 0;
};

}  // namespace sim
