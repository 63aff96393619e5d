// Opens a file only after looking at the very file that will be opened.
//
// A check by name followed by an open by name leaves a gap: between the two, somebody who can
// write in the directory may put a FIFO, a device or a link in the name's place. These calls
// first reach the entry without opening it (O_PATH), look at that descriptor, and only then open
// the same inode through /proc/self/fd, so what is opened is what was checked. Nothing here ever
// opens a FIFO, a device or a directory for reading or writing.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

namespace platform {

enum class Links {
  kFollow,  // the name may be a symlink to a regular file (an input kept elsewhere)
  kRefuse,  // the name itself must be the regular file
};

// What the entry must be before it is opened.
struct OpenRule {
  Links links = Links::kFollow;
  bool single_link = false;  // refuse a file with another hard link (an output written through)
  bool allow_block_device = false;  // a drive image may be a block device
};

// Opens `name` relative to directory `dir` (AT_FDCWD for the working directory) with `flags`
// (O_RDONLY or O_WRONLY and the like; O_CREAT is not allowed here). On success returns the open
// descriptor and, if `st` is given, the entry's status. On failure returns -1 with errno set:
// EINVAL (or ELOOP for a refused link, EMLINK for a second hard link) when the entry is not what
// the rule allows, otherwise the error of the call that failed.
int open_checked(int dir, const char* name, int flags, const OpenRule& rule,
                 struct stat* st = nullptr);

inline int open_checked(const std::string& path, int flags, const OpenRule& rule,
                        struct stat* st = nullptr) {
  return open_checked(AT_FDCWD, path.c_str(), flags, rule, st);
}

}  // namespace platform
