#include "platform/posix_files.h"

#include "platform/checked_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

namespace {

constexpr mode_t kNewFileMode = 0644;
constexpr int kFailed = -1;

// A fresh output is made with O_EXCL, which makes the entry itself: nothing can stand in its
// place. Non-blocking and no controlling terminal all the same.
constexpr int kFreshOutputFlags =
    O_WRONLY | O_NOFOLLOW | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// An input may be a symlink to a regular file (a shared configuration, say).
constexpr OpenRule kInputRule = {Links::kFollow, false, false};
// An earlier output is the regular file itself, with no other name: a hard link in its place
// would have root write another file through it.
constexpr OpenRule kEarlierOutputRule = {Links::kRefuse, true, false};

bool is_regular(const struct stat& st) {
  return S_ISREG(st.st_mode);
}
bool is_read_only(const struct stat& st) {
  return (st.st_mode & S_IWUSR) == 0;
}

// A path as the directory that holds its entry and the entry's name.
struct Entry {
  std::string dir;
  std::string name;
};

Entry split(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return {".", host_path};
  return {slash == 0 ? "/" : host_path.substr(0, slash), host_path.substr(slash + 1)};
}

// The directory that holds the entry, followed if it is a symlink; -1 when there is none.
int open_parent(const Entry& entry) {
  if (entry.name.empty()) return kFailed;
  return ::open(entry.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int close_and_fail(int fd) {
  ::close(fd);
  return kFailed;
}

// A fresh regular file, or an earlier one that may be written, emptied.
int create_in(int dir, const char* name) {
  const int fresh = ::openat(dir, name, kFreshOutputFlags, kNewFileMode);
  if (fresh >= 0 || errno != EEXIST) return fresh;
  // The very file that was looked at is the one opened; it is emptied only once it has passed.
  struct stat st;
  const int fd = open_checked(dir, name, O_WRONLY, kEarlierOutputRule, &st);
  if (fd < 0) return kFailed;
  if (is_read_only(st) || ::ftruncate(fd, 0) != 0) return close_and_fail(fd);
  return fd;
}

}  // namespace

int PosixFileSystem::open_read(const std::string& host_path) {
  return open_checked(host_path, O_RDONLY, kInputRule);
}

int PosixFileSystem::create(const std::string& host_path) {
  const Entry entry = split(host_path);
  const int dir = open_parent(entry);
  if (dir < 0) return kFailed;
  const int fd = create_in(dir, entry.name.c_str());
  ::close(dir);
  return fd;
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

int PosixFileSystem::close(int fd) {
  return ::close(fd);
}

int PosixFileSystem::remove(const std::string& host_path) {
  const Entry entry = split(host_path);
  const int dir = open_parent(entry);
  if (dir < 0) return kFailed;
  struct stat st;
  const bool removable = ::fstatat(dir, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                         !(is_regular(st) && is_read_only(st));
  const int result = removable ? ::unlinkat(dir, entry.name.c_str(), 0) : kFailed;
  ::close(dir);
  return result;
}

int PosixFileSystem::sync(int fd) {
  return ::fsync(fd) == 0 ? 0 : kFailed;
}

int PosixFileSystem::rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return kFailed;
  // The new entry is durable once its directory is.
  const int dir = open_parent(split(to));
  if (dir < 0) return kFailed;
  const int synced = ::fsync(dir);
  ::close(dir);
  return synced == 0 ? 0 : kFailed;
}

}  // namespace platform
