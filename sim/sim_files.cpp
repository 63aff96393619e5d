/*
 * Puts two faults in front of the POSIX file calls: create and remove refuse a file without the
 * owner write bit, and write spends a byte budget tracked in bytes_written_.
 */
#include "sim/sim_files.h"

#include <sys/stat.h>

#include <algorithm>

namespace sim {

namespace {

bool is_read_only(const std::string& host_path) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

}  // namespace

int SimFileSystem::create(const std::string& host_path) {
  if (is_read_only(host_path)) return -1;
  return PosixFileSystem::create(host_path);
}

long SimFileSystem::write(int fd, const void* buffer, size_t count) {
  size_t allowed = count;
  if (options_.full_after_bytes >= 0) {
    // With a limit of 1000 and 900 bytes written, a write of 512 passes on only 100; once those
    // are stored, the next gets -1.
    const int64_t room = std::max<int64_t>(0, options_.full_after_bytes - bytes_written_);
    allowed = static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(count)));
    if (allowed == 0 && count != 0) return -1;  // the disk is full
  }
  const long n = PosixFileSystem::write(fd, buffer, allowed);
  if (n > 0) bytes_written_ += n;
  return n;
}

int SimFileSystem::remove(const std::string& host_path) {
  if (is_read_only(host_path)) return -1;
  return PosixFileSystem::remove(host_path);
}

}  // namespace sim
