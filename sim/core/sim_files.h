// Host files as the simulated machine's disk, with the simulator's own file-system fault: a disk
// that fills up after a number of bytes. Read-only files and what may stand in an output file's
// place are the host file system's rules, the same as on the PC.
#pragma once

#include <cstdint>
#include <string>

#include "platform/posix_files.h"

namespace sim {

struct DiskOptions {
  int64_t full_after_bytes = -1;  // bytes that fit on the disk from the start; -1: no limit
};

class SimFileSystem : public platform::PosixFileSystem {
 public:
  explicit SimFileSystem(const DiskOptions& options) : options_(options) {}

  long write(int fd, const void* buffer, size_t count) override;

  int64_t bytes_written() const { return bytes_written_; }

 private:
  DiskOptions options_;
  int64_t bytes_written_ = 0;
};

}  // namespace sim
