#include "tools/qrxreport/read/log_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/checked_open.h"
#include "tools/log_formats/log_formats.h"

namespace qrxreport {
namespace {

namespace fs = std::filesystem;

// Reads up to `wanted` bytes of `fd` into `bytes`; false on a read error or when the file ends
// sooner (it was cut short while it was read).
bool read_all(int fd, uint64_t wanted, std::vector<uint8_t>* bytes) {
  bytes->resize(wanted);
  uint64_t done = 0;
  while (done < wanted) {
    const ssize_t n = ::read(fd, bytes->data() + done, wanted - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = 0;  // the end, sooner than its size said
    if (n <= 0) return false;
    done += static_cast<uint64_t>(n);
  }
  return true;
}

// Fills `file`; false with a reason when it exists but cannot be read, or when it is missing and
// `required`. The name is looked at first and only the very file looked at is opened, so a name
// swapped for a FIFO or a device in between is refused, never opened.
bool read_one(const fs::path& dir, std::string_view name, bool required, FileData* file,
              std::string* error) {
  file->name = std::string(name);
  const fs::path path = dir / name;
  struct stat st;
  const int fd = platform::open_checked(path.string(), O_RDONLY, platform::OpenRule{}, &st);
  if (fd < 0) {
    if (errno == ENOENT && !required) return true;
    *error = "cannot read " + path.string() + ": " +
             (errno == ENOENT   ? std::string("no such file")
              : errno == EINVAL ? std::string("not a regular file")
                                : std::string(std::strerror(errno)));
    return false;
  }
  file->size = static_cast<uint64_t>(st.st_size);
  const uint64_t wanted = file->size < kMaxReadBytes ? file->size : kMaxReadBytes;
  const bool read = read_all(fd, wanted, &file->bytes);
  const int read_error = errno;
  ::close(fd);
  if (!read) {
    *error = "cannot read " + path.string() + ": " +
             (read_error != 0 ? std::strerror(read_error) : "read stopped early");
    return false;
  }
  file->present = true;
  return true;
}

}  // namespace

bool read_log_files(const std::string& dir, LogFiles* files, std::string* error) {
  files->dir = dir;
  const fs::path base(dir);
  return read_one(base, log_format::file_name::kDefectBin, true, &files->defect_bin, error) &&
         read_one(base, log_format::file_name::kDefectTxt, true, &files->defect_txt, error) &&
         read_one(base, log_format::file_name::kSortedTxt, true, &files->sorted_txt, error) &&
         read_one(base, log_format::file_name::kSortedBin, true, &files->sorted_bin, error) &&
         read_one(base, log_format::file_name::kDefectDft, false, &files->defect_dft, error) &&
         read_one(base, log_format::file_name::kRunRecord, false, &files->run_record, error);
}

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
    if (fs::equivalent(input, path, ec)) return input.string();
  }
  return "";
}

}  // namespace qrxreport
