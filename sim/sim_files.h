// Host files as the simulated machine's disk, with the file-system faults of the simulator: a disk
// that fills up after a number of bytes, and files whose read-only attribute (no owner write bit)
// keeps them from being created anew or deleted, as on the card's PC, whoever runs the simulator.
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

  int create(const std::string& host_path) override;
  long write(int fd, const void* buffer, size_t count) override;
  int remove(const std::string& host_path) override;

  int64_t bytes_written() const { return bytes_written_; }

 private:
  DiskOptions options_;
  int64_t bytes_written_ = 0;
};

}  // namespace sim
