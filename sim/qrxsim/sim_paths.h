// qrxsim's files named on its command line, checked before the run, so that a bad one ends it at
// once with its reason instead of a hang (a FIFO), junk (a directory read as zeros) or a result
// that is lost at the end (a screen file that cannot be written). Each check is false with a
// one-line reason in `error`.
#pragma once

#include <string>

// A drive image is a regular file or a block device that holds at least LBA 0 and the log's
// header sector, LBA 1.
bool check_drive_image(const std::string& path, std::string* error);

bool check_directory(const std::string& path, std::string* error);

// The file for the final screen, opened for writing (made when missing) but not yet emptied, so
// that a run refused for another reason leaves an earlier screen as it was; -1 when it is not a
// regular file that can be written.
int open_screen_file(const std::string& path, std::string* error);
// Replaces the file's contents with `text`; false when not all of it was stored.
bool replace_contents(int fd, const std::string& text);
