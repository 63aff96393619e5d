// Host files through POSIX descriptors: the file system of both backends.
//
// The program runs as root in a working directory that others may be able to write in, so it
// opens only what it means to open. An input must be a regular file: a FIFO or a device in its
// place would block the open or the read, and counts as no file. An output file is made only as a
// regular file in its directory: a symlink, a hard link of another file, a FIFO, a device or a
// directory in its place is a failure to create it, and neither the entry nor what a link points
// at is touched. Every file is looked at through a descriptor that does not open it, and only that
// same file is then opened (platform/checked_open.h), so no name swapped in between is opened.
// The directory itself may be a symlink (the output may be kept on another disk). A file with no
// owner write bit is read-only, whoever runs the program, as the DOS read-only attribute is on the
// card's PC: it is neither created anew nor deleted.
#pragma once

#include "platform/backend.h"

namespace platform {

class PosixFileSystem : public FileSystem {
 public:
  int open_read(const std::string& host_path) override;
  int create(const std::string& host_path) override;
  long read(int fd, void* buffer, size_t count) override;
  long write(int fd, const void* buffer, size_t count) override;
  int close(int fd) override;
  // Removes the directory entry itself: a symlink goes, what it points at stays.
  int remove(const std::string& host_path) override;
  int sync(int fd) override;
  // Replaces the entry itself: a symlink in `to`'s place goes, what it points at stays.
  int rename(const std::string& from, const std::string& to) override;
};

}  // namespace platform
