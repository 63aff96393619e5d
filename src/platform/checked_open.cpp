/*
 * Applies the same rule to two descriptors in turn, the O_PATH handle and the one really opened,
 * and returns the second. Each failure closes what is held and leaves its cause in errno.
 */
#include "platform/checked_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

namespace {

constexpr int kFailed = -1;
// Non-blocking and no controlling terminal, should anything slip through; never inherited.
constexpr int kReopenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int fail_with(int error, int fd) {
  if (fd >= 0) ::close(fd);
  // Set after the close, which may change errno itself.
  errno = error;
  return kFailed;
}

int entry_error(const struct stat& st, const OpenRule& rule) {
  if (S_ISREG(st.st_mode)) return rule.single_link && st.st_nlink > 1 ? EMLINK : 0;
  if (S_ISBLK(st.st_mode) && rule.allow_block_device) return 0;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  return EINVAL;
}

}  // namespace

int open_checked(int dir, const char* name, int flags, const OpenRule& rule, struct stat* st) {
  if (name == nullptr || *name == '\0' || (flags & O_CREAT) != 0) return fail_with(EINVAL, -1);
  // With O_NOFOLLOW, O_PATH yields a handle on the link itself, which entry_error then refuses
  // with ELOOP.
  const int path_flags = O_PATH | O_CLOEXEC | (rule.links == Links::kRefuse ? O_NOFOLLOW : 0);
  const int handle = ::openat(dir, name, path_flags);
  if (handle < 0) return kFailed;
  struct stat seen;
  if (::fstat(handle, &seen) != 0) return fail_with(errno, handle);
  if (const int error = entry_error(seen, rule)) return fail_with(error, handle);
  // The magic link names the inode that `handle` holds, whatever has become of the name.
  const std::string self = "/proc/self/fd/" + std::to_string(handle);
  // The /proc entry is itself a link, so a caller's O_NOFOLLOW would make this open fail.
  const int fd = ::open(self.c_str(), (flags & ~O_NOFOLLOW) | kReopenFlags);
  const int open_error = errno;
  ::close(handle);
  if (fd < 0) return fail_with(open_error, -1);
  struct stat opened;
  if (::fstat(fd, &opened) != 0) return fail_with(errno, fd);
  if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) return fail_with(EINVAL, fd);
  // Checked again because the mode of access or link count is read afresh: a second hard link may
  // have appeared since the first look.
  if (const int error = entry_error(opened, rule)) return fail_with(error, fd);
  if (st != nullptr) *st = opened;
  return fd;
}

}  // namespace platform
