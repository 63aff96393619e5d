// qrxsim's files named on its command line, checked before the run, so that a bad one ends it at
// once with its reason instead of a hang (a FIFO), junk (a directory read as zeros) or a result
// that is lost at the end (a screen file that cannot be written). Each check is false with a
// one-line reason in `error`.
#pragma once

#include <string>
#include <vector>

// Every path names something: an empty one is refused.
bool check_named(const std::string& path, std::string* error);

// A drive image is a regular file or a block device that holds at least LBA 0 and the log's
// header sector, LBA 1.
bool check_drive_image(const std::string& path, std::string* error);

bool check_directory(const std::string& path, std::string* error);

// The files that a run with this drive image and this C: directory reads or writes, as host paths:
// PCI_CONF.ADR (in the current directory and on C:), the image, and the outputs and the run
// record in defects/.
std::vector<std::string> run_files(const std::string& image_path, const std::string& c_drive_dir);

// The file for the final screen, opened for writing (made when missing) but not yet emptied, so
// that a run refused for another reason leaves an earlier screen as it was; -1 when it is not a
// regular file that can be written, when it is a symlink to a missing file, or when it is one of
// `own_files` (by name in any case, or as the same file by device and inode).
int open_screen_file(const std::string& path, const std::vector<std::string>& own_files,
                     std::string* error);
// Replaces the file's contents with `text`; false when not all of it was stored.
bool replace_contents(int fd, const std::string& text);
