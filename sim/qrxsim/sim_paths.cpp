#include "qrxsim/sim_paths.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/posix_files.h"
#include "sim/ata_registers.h"

namespace {

constexpr uint64_t kHeaderLba = 1;
constexpr uint64_t kMinImageBytes = (kHeaderLba + 1) * sim::ata::kSectorBytes;
constexpr mode_t kNewFileMode = 0644;
// Non-blocking: a FIFO is refused at once instead of waiting for its other end.
constexpr int kSafeOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

std::string failure(const std::string& what, const std::string& path) {
  return "cannot " + what + " " + quoted(path) + ": " + std::strerror(errno);
}

bool size_of(int fd, const struct stat& st, uint64_t* bytes) {
  if (S_ISREG(st.st_mode)) {
    *bytes = static_cast<uint64_t>(st.st_size);
    return true;
  }
  return ioctl(fd, BLKGETSIZE64, bytes) == 0;
}

}  // namespace

bool check_drive_image(const std::string& path, std::string* error) {
  const std::string what = "the drive image " + quoted(path);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *error = failure("read the drive image", path);
    return false;
  }
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
    *error = what + " is neither a regular file nor a block device";
    return false;
  }
  const int fd = open(path.c_str(), O_RDONLY | kSafeOpenFlags);
  if (fd < 0) {
    *error = failure("read the drive image", path);
    return false;
  }
  uint64_t bytes = 0;
  const bool sized = fstat(fd, &st) == 0 && size_of(fd, st, &bytes);
  close(fd);
  if (!sized) {
    *error = failure("find the size of the drive image", path);
    return false;
  }
  if (bytes < kMinImageBytes) {
    *error = what + " holds " + std::to_string(bytes) + " bytes; it needs at least " +
             std::to_string(kMinImageBytes) + " (the log's header is LBA 1)";
    return false;
  }
  return true;
}

bool check_directory(const std::string& path, std::string* error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *error = failure("use the directory", path);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = quoted(path) + " is not a directory";
    return false;
  }
  return true;
}

int open_screen_file(const std::string& path, std::string* error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | kSafeOpenFlags, kNewFileMode);
  if (fd < 0) {
    *error = failure("write the screen to", path);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = "cannot write the screen to " + quoted(path) + ": not a regular file";
    return -1;
  }
  return fd;
}

bool replace_contents(int fd, const std::string& text) {
  platform::PosixFileSystem files;
  const bool stored = ftruncate(fd, 0) == 0 &&
                      files.write(fd, text.data(), text.size()) == static_cast<long>(text.size());
  return files.close(fd) == 0 && stored;
}
