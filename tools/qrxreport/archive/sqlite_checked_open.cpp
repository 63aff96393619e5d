#include "tools/qrxreport/archive/sqlite_checked_open.h"

#include <fcntl.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/checked_open.h"

namespace qrxreport {
namespace {

constexpr int kCreateFlags = O_CREAT | O_EXCL;
// The one device that SQLite opens itself, by this fixed name, for the seed of its random numbers.
constexpr const char* kRandomDevice = "/dev/urandom";

// The system call's shape, as SQLite calls it: open(path, flags, mode).
int checked_open(const char* path, int flags, int mode) {
  if (std::strcmp(path, kRandomDevice) == 0 && (flags & O_ACCMODE) == O_RDONLY) {
    return ::open(path, flags | O_CLOEXEC);
  }
  if ((flags & O_EXCL) == 0) {
    const platform::OpenRule rule{.links = (flags & O_NOFOLLOW) != 0 ? platform::Links::kRefuse
                                                                     : platform::Links::kFollow};
    const int fd = platform::open_checked(AT_FDCWD, path, flags & ~kCreateFlags, rule);
    if (fd >= 0) return fd;
    if (errno == EINVAL && (flags & O_ACCMODE) == O_RDONLY) {
      // SQLite syncs the directory that holds the database: that one only as a directory.
      const int dir = ::open(path, flags | O_DIRECTORY | O_CLOEXEC);
      if (dir >= 0 || errno != ENOTDIR) return dir;
      errno = EINVAL;  // neither a regular file nor a directory
      return -1;
    }
    if (errno != ENOENT || (flags & O_CREAT) == 0) return -1;
  }
  // Nothing is there: a new file, made where nothing is, never through a symlink.
  return ::open(path, flags | kCreateFlags | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
}

}  // namespace

bool use_checked_sqlite_open() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    sqlite3_vfs* unix_vfs = sqlite3_vfs_find(nullptr);
    installed =
        unix_vfs != nullptr && unix_vfs->iVersion >= 3 &&
        unix_vfs->xSetSystemCall(unix_vfs, "open",
                                 reinterpret_cast<sqlite3_syscall_ptr>(checked_open)) == SQLITE_OK;
  });
  return installed;
}

}  // namespace qrxreport
