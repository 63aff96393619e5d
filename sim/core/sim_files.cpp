/*
 * Passes writes to the host's files until the configured number of bytes is used up.
 */
#include "sim/core/sim_files.h"

#include <algorithm>

namespace sim {

long SimFileSystem::write(int fd, const void* buffer, size_t count) {
  size_t allowed = count;
  if (options_.full_after_bytes >= 0) {
    const int64_t room = std::max<int64_t>(0, options_.full_after_bytes - bytes_written_);
    allowed = static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(count)));
    // With 10 bytes of room, a write of 30 stores 10 and the next fails.
    if (allowed == 0 && count != 0) return -1;  // the disk is full
  }
  const long n = PosixFileSystem::write(fd, buffer, allowed);
  if (n > 0) bytes_written_ += n;
  return n;
}

}  // namespace sim
