// Reading the five files of one run from its defects directory, without changing them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qrxreport {

struct FileData {
  std::string name;  // as in the directory, e.g. "defect.bin"
  bool present = false;
  uint64_t size = 0;  // on disk; `bytes` holds at most kMaxReadBytes of it
  std::vector<uint8_t> bytes;
};

// Larger than any file the program can write (defect.txt of 65,535 records is under 3 MB);
// a longer file is read only this far, and its size check reports it.
constexpr uint64_t kMaxReadBytes = 8u << 20;

struct LogFiles {
  std::string dir;
  FileData defect_bin, defect_txt, sorted_txt, sorted_bin, defect_dft;
  FileData run_record;  // qrxlog-run.json, absent beside the files of an older program
};

// Reads the files of `dir`. A missing defect.dft is recorded as absent (the program leaves it
// out for more than 4000 keys), and so is a missing run record; any other file missing, or any
// file unreadable, makes it return false with one line in `error`.
bool read_log_files(const std::string& dir, LogFiles* files, std::string* error);

// The five files in one order: defect.bin, defect.txt, sorted.txt, sorted.bin, defect.dft.
std::array<const FileData*, 5> files_in_order(const LogFiles& files);

// The file read among `files` (the five and the run record) that `path` names too (the same device
// and inode: a link, a symlink, another spelling of it), or "" when it names none of them or
// nothing yet.
std::string input_at(const LogFiles& files, const std::string& path);

}  // namespace qrxreport
