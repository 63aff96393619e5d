#include "qrxsim/sim_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/checked_open.h"
#include "platform/posix_files.h"
#include "sim/drive/ata_registers.h"
#include "sim/drive/drive_image.h"

namespace {

namespace fs = std::filesystem;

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

// The names that the run opens beside the screen: the configuration (in the current directory and
// on C:), the outputs and the run record.
constexpr const char* kConfigName = "PCI_CONF.ADR";
constexpr const char* kOutputDir = "defects";
constexpr const char* kOutputNames[] = {"defect.bin", "defect.txt", "sorted.txt",
                                        "sorted.bin", "defect.dft", "qrxlog-run.json"};

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct stat directory_of(const std::string& path) {
  struct stat st {};
  const fs::path parent = fs::path(path).parent_path();
  if (stat(parent.empty() ? "." : parent.c_str(), &st) != 0) st.st_ino = 0;
  return st;
}

// The run's file that `path` names, by its directory and its name in any case (the program finds
// a file whatever the case of its name, and most of them do not exist before the run), or "".
std::string own_file_named(const std::string& path, const std::vector<std::string>& own_files) {
  const struct stat dir = directory_of(path);
  const std::string name = fs::path(path).filename().string();
  for (const std::string& own : own_files) {
    const struct stat own_dir = directory_of(own);
    if (dir.st_ino != 0 && same_inode(dir, own_dir) &&
        strcasecmp(name.c_str(), fs::path(own).filename().c_str()) == 0) {
      return own;
    }
  }
  return "";
}

// The run's file that is the very file `screen` (a link to it, another spelling), or "".
std::string own_file_at(const struct stat& screen, const std::vector<std::string>& own_files) {
  for (const std::string& own : own_files) {
    struct stat st;
    if (stat(own.c_str(), &st) == 0 && same_inode(st, screen)) return own;
  }
  return "";
}

// Makes the screen's file where nothing is; never through a symlink (one to a missing file would
// make its target). EEXIST when something is there after all.
int create_screen_file(const std::string& path, struct stat* st) {
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kSafeOpenFlags, kNewFileMode);
  if (fd >= 0 && fstat(fd, st) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

bool check_named(const std::string& path, std::string* error) {
  if (!path.empty()) return true;
  *error = "an empty path names no file";
  return false;
}

bool check_drive_image(const std::string& path, std::string* error) {
  if (!check_named(path, error)) return false;
  const std::string what = "the drive image " + quoted(path);
  uint64_t bytes = 0;
  const int fd = sim::open_drive_image(path, &bytes);
  if (fd < 0) {
    *error = errno == EINVAL ? what + " is neither a regular file nor a block device"
                             : failure("read the drive image", path);
    return false;
  }
  close(fd);
  if (bytes < kMinImageBytes) {
    *error = what + " holds " + std::to_string(bytes) + " bytes; it needs at least " +
             std::to_string(kMinImageBytes) + " (the log's header is LBA 1)";
    return false;
  }
  return true;
}

bool check_directory(const std::string& path, std::string* error) {
  if (!check_named(path, error)) return false;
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

std::vector<std::string> run_files(const std::string& image_path, const std::string& c_drive_dir) {
  std::vector<std::string> files = {kConfigName};
  if (!image_path.empty()) files.push_back(image_path);
  if (!c_drive_dir.empty()) files.push_back((fs::path(c_drive_dir) / kConfigName).string());
  for (const char* name : kOutputNames) files.push_back((fs::path(kOutputDir) / name).string());
  return files;
}

int open_screen_file(const std::string& path, const std::vector<std::string>& own_files,
                     std::string* error) {
  const std::string cannot = "cannot write the screen to " + quoted(path);
  if (const std::string own = own_file_named(path, own_files); !own.empty()) {
    *error = cannot + ": it is " + quoted(own) + ", one of the run's own files";
    return -1;
  }
  struct stat st;
  int fd = platform::open_checked(path, O_WRONLY, platform::OpenRule{}, &st);
  if (fd < 0 && errno == ENOENT) fd = create_screen_file(path, &st);
  if (fd < 0) {
    *error = errno == EINVAL   ? cannot + ": not a regular file"
             : errno == EEXIST ? cannot + ": a symbolic link to a file that does not exist"
                               : failure("write the screen to", path);
    return -1;
  }
  if (const std::string own = own_file_at(st, own_files); !own.empty()) {
    close(fd);
    *error = cannot + ": it is " + quoted(own) + ", one of the run's own files";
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
