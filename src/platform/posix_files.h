// Host files through POSIX descriptors: the file system of both backends.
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
  int remove(const std::string& host_path) override;
};

}  // namespace platform
