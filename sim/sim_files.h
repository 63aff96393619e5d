// Host files as the simulated machine's disk, with the file-system faults of the simulator: a disk
// that fills up after a number of bytes, and files that refuse to be overwritten.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix_files.h"

namespace sim {

struct DiskOptions {
  int64_t full_after_bytes = -1;           // bytes that fit on the disk from the start; -1: no limit
  std::vector<std::string> read_only;      // host paths (as mapped) that cannot be created anew
};

class SimFileSystem : public platform::PosixFileSystem {
 public:
  explicit SimFileSystem(DiskOptions options) : options_(std::move(options)) {}

  int create(const std::string& host_path) override;
  long write(int fd, const void* buffer, size_t count) override;
  int remove(const std::string& host_path) override;

  int64_t bytes_written() const { return bytes_written_; }

 private:
  bool is_read_only(const std::string& host_path) const;

  DiskOptions options_;
  int64_t bytes_written_ = 0;
};

}  // namespace sim
