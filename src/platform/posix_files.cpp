#include "platform/posix_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {
constexpr mode_t kNewFileMode = 0644;
}

int PosixFileSystem::open_read(const std::string& host_path) {
  return ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
}

int PosixFileSystem::create(const std::string& host_path) {
  return ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
}

long PosixFileSystem::read(int fd, void* buffer, size_t count) {
  long n;
  do n = ::read(fd, buffer, count);
  while (n < 0 && errno == EINTR);
  return n;
}

long PosixFileSystem::write(int fd, const void* buffer, size_t count) {
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const long n = ::write(fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done == 0 && count != 0 ? -1 : static_cast<long>(done);
}

int PosixFileSystem::close(int fd) { return ::close(fd); }

int PosixFileSystem::remove(const std::string& host_path) { return ::unlink(host_path.c_str()); }

}  // namespace platform
