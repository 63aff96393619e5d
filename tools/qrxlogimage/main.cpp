// qrxlogimage IMAGE [RECORDS] [--state BYTE] [--step BYTE]: a drive image for qrxsim --image
// whose error log holds the records listed in RECORDS (or on standard input).
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/stdout_check.h"
#include "tools/qrxlogimage/record_list.h"

namespace {

constexpr int kWritten = 0;
constexpr int kBadInput = 2;

constexpr const char* kUsage =
    "usage: qrxlogimage IMAGE [RECORDS] [--state BYTE] [--step BYTE]\n"
    "Writes a drive image for qrxsim --image: LBA 1 the error log's header, record i in\n"
    "LBA i + 2. RECORDS (default: standard input) lists one record a line, \"LBA [STEP\n"
    "[OTHER]]\", in decimal or 0x hexadecimal; '#' starts a comment.\n"
    "  --state BYTE   header byte 6 (default 0x21: recorded)\n"
    "  --step BYTE    header byte 7 (default 0x41: all tests passed)\n"
    "Exit status: 0 written, 2 a bad command line or record, or the image or the standard\n"
    "output cannot be written.\n";

int usage_error(const std::string& message) {
  std::cerr << "qrxlogimage: " << message << "\n" << kUsage;
  return kBadInput;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The image is written from scratch: it must not be the list it is made from, by any name (a
// link, another spelling, standard input redirected from it).
bool is_own_input(const std::string& image_path, const std::string& records_path) {
  struct stat image, records;
  if (stat(image_path.c_str(), &image) != 0) return false;  // nothing there yet
  const bool from_stdin = records_path.empty() || records_path == "-";
  const int read =
      from_stdin ? fstat(STDIN_FILENO, &records) : stat(records_path.c_str(), &records);
  return read == 0 && same_file(image, records);
}

int log_image_main(int argc, char** argv) {
  uint8_t state = sim::LogImageBuilder::kStateRecorded;
  uint8_t step = sim::LogImageBuilder::kStepAllPassed;
  std::string image_path, records_path;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (arg == "--help") {
      std::cout << kUsage;
      return kWritten;
    }
    if (arg == "--state" || arg == "--step") {
      if (k + 1 >= argc || !qrxlogimage::parse_byte(argv[++k], arg == "--state" ? &state : &step)) {
        return usage_error(std::string(arg) + " needs a byte value");
      }
    } else if (arg.starts_with("--")) {
      return usage_error("unknown option " + std::string(arg));
    } else if (arg.empty()) {
      return usage_error("an empty path names no file");
    } else if (image_path.empty()) {
      image_path = arg;
    } else if (records_path.empty()) {
      records_path = arg;
    } else {
      return usage_error("more than two files given");
    }
  }
  if (image_path.empty()) return usage_error("no image file given");
  if (is_own_input(image_path, records_path)) {
    return usage_error("will not write the image " + image_path + " over the records it reads");
  }

  sim::LogImageBuilder image;
  image.marker(state, step);
  std::string error;
  std::ifstream file;
  if (!records_path.empty() && records_path != "-") {
    file.open(records_path);
    if (!file) return usage_error("cannot read " + records_path);
  }
  if (!qrxlogimage::read_records(file.is_open() ? file : std::cin, &image, &error)) {
    return usage_error(error);
  }
  if (image.record_count() > sim::LogImageBuilder::kMaxRecords) {
    return usage_error(std::to_string(image.record_count()) + " records, more than the log's " +
                       std::to_string(sim::LogImageBuilder::kMaxRecords));
  }
  if (!sim::write_image_file(image_path, image.build())) {
    std::cerr << "qrxlogimage: cannot write " << image_path << "\n";
    return kBadInput;
  }
  return kWritten;
}

}  // namespace

int main(int argc, char** argv) {
  const int status = log_image_main(argc, argv);
  return platform::close_stdout("qrxlogimage") ? status : kBadInput;
}
