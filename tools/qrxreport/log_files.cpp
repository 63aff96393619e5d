/*
 * Loads the files of one log directory into memory and can tell whether a path names one of them.
 * read_log_files goes through them in a fixed order, and read_one does the checks and the reading
 * for each. A FileData counts as read only once its present flag is set, which input_at relies on.
 */
#include "tools/qrxreport/log_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tools/qrxreport/log_formats.h"

namespace qrxreport {
namespace {

namespace fs = std::filesystem;

// Fills `file`; false with a reason when it exists but cannot be read, or when it is missing and
// `required`.
bool read_one(const fs::path& dir, std::string_view name, bool required, FileData* file,
              std::string* error) {
  // Set before any check, so a missing optional file still has its name.
  file->name = std::string(name);
  const fs::path path = dir / name;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Has to come before the test of ec: status may set ec for a missing file too, and an optional
  // file would then be an error.
  if (status.type() == fs::file_type::not_found) {
    if (!required) return true;
    *error = "cannot read " + path.string() + ": no such file";
    return false;
  }
  if (ec) {  // a symlink loop, a directory that may not be searched, ...
    *error = "cannot read " + path.string() + ": " + ec.message();
    return false;
  }
  // Directories, pipes and devices are turned away before the open, which could block on a pipe.
  if (!fs::is_regular_file(status)) {
    *error = "cannot read " + path.string() + ": not a regular file";
    return false;
  }
  file->size = fs::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) {
    *error = "cannot read " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  // size keeps the full length on disk while bytes holds at most kMaxReadBytes, so a size above
  // bytes.size() shows that the content was cut.
  const uint64_t wanted = file->size < kMaxReadBytes ? file->size : kMaxReadBytes;
  file->bytes.resize(wanted);
  in.read(reinterpret_cast<char*>(file->bytes.data()), static_cast<std::streamsize>(wanted));
  // Catches a file that became shorter after its size was taken.
  if (static_cast<uint64_t>(in.gcount()) != wanted) {
    *error = "cannot read " + path.string() + ": read stopped early";
    return false;
  }
  file->present = true;
  return true;
}

}  // namespace

// The chain stops at the first failure, so the error text is about that file and later ones are
// not touched.
bool read_log_files(const std::string& dir, LogFiles* files, std::string* error) {
  files->dir = dir;
  const fs::path base(dir);
  return read_one(base, file_name::kDefectBin, true, &files->defect_bin, error) &&
         read_one(base, file_name::kDefectTxt, true, &files->defect_txt, error) &&
         read_one(base, file_name::kSortedTxt, true, &files->sorted_txt, error) &&
         read_one(base, file_name::kSortedBin, true, &files->sorted_bin, error) &&
         read_one(base, file_name::kDefectDft, false, &files->defect_dft, error) &&
         read_one(base, file_name::kRunRecord, false, &files->run_record, error);
}

// The pointers refer into the argument, which must outlive the array. The run record is not among
// the five.
std::array<const FileData*, 5> files_in_order(const LogFiles& files) {
  return {&files.defect_bin, &files.defect_txt, &files.sorted_txt, &files.sorted_bin,
          &files.defect_dft};
}

std::string input_at(const LogFiles& files, const std::string& path) {
  const auto five = files_in_order(files);
  std::vector<const FileData*> read(five.begin(), five.end());
  read.push_back(&files.run_record);
  for (const FileData* file : read) {
    if (!file->present) continue;
    const fs::path input = fs::path(files.dir) / file->name;
    std::error_code ec;
    // Compares file identity and not spelling, so a link or a relative path to an input also
    // matches. An error, such as a path that does not exist yet, counts as no match.
    if (fs::equivalent(input, path, ec)) return input.string();
  }
  return "";
}

}  // namespace qrxreport
