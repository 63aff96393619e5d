// qrxlogimage IMAGE [RECORDS] [--state BYTE] [--step BYTE]: a drive image for qrxsim --image
// whose error log holds the records listed in RECORDS (or on standard input).
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "options/option_table.h"
#include "platform/stdout_check.h"
#include "sim/core/protocol_monitor.h"
#include "tools/qrxlogimage/record_list.h"

namespace {

// The exit statuses: every refusal and every failed write ends in the second one.
constexpr int kWritten = 0;
constexpr int kBadInput = 2;

struct ImageRequest {
  uint8_t state = sim::LogImageBuilder::kStateRecorded;
  uint8_t step = sim::LogImageBuilder::kStepAllPassed;
  std::string image_path, records_path;
  bool help = false;
};

// The member pointer is a template argument, so that one function serves both options and still
// has the plain signature the option table calls. It leaves the reason unset, because refusal_text
// words a refused byte itself.
template <uint8_t ImageRequest::*byte>
bool header_byte(const std::string& value, ImageRequest& request, std::string*) {
  return qrxlogimage::parse_byte(value, &(request.*byte));
}

// IMAGE, then RECORDS.
bool file_operand(const std::string& path, ImageRequest& request, std::string* reason) {
  // The reason doubles as the verdict: the return value is whether it is still empty, so it has to
  // arrive empty. Empty paths are refused first because an empty field here means "not given yet";
  // an accepted one would leave its place open for the next operand.
  if (path.empty()) {
    *reason = "an empty path names no file";
  } else if (request.image_path.empty()) {
    request.image_path = path;
  } else if (request.records_path.empty()) {
    request.records_path = path;
  } else {
    *reason = "more than two files given";
  }
  return reason->empty();
}

// Built on the first call and then shared by the parser and the usage text, so the options
// accepted and the options described come from one table.
const options::CommandLine<ImageRequest>& command_line() {
  static const std::vector<options::Option<ImageRequest>> kOptions = {
      {"--state", "BYTE",
       "header byte 6 (default " + sim::hex_byte(sim::LogImageBuilder::kStateRecorded) +
           ": recorded)",
       header_byte<&ImageRequest::state>},
      {"--step", "BYTE",
       "header byte 7 (default " + sim::hex_byte(sim::LogImageBuilder::kStepAllPassed) +
           ": all tests passed)",
       header_byte<&ImageRequest::step>},
      {"--help", "", "", options::turn_on<&ImageRequest::help>, options::Synopsis::kLeftOut},
  };
  // Because of the two-dash rule a lone "-" arrives as an operand, and as RECORDS it stands for
  // standard input.
  static const options::CommandLine<ImageRequest> kLine = {
      .options = kOptions,
      // A single '-' starts a file name here: only "--" starts an option.
      .names_option = [](std::string_view arg) { return arg.starts_with("--"); },
      .operand = file_operand,
  };
  return kLine;
}

constexpr options::HelpLayout kHelpLayout = {.indent = 17, .width = 80};

std::string usage() {
  return "usage: qrxlogimage IMAGE [RECORDS] " + options::synopsis(command_line()) + "\n" +
         options::paragraph(
             "Writes a drive image for qrxsim --image: LBA 1 the error log's header, record i in "
             "LBA i + 2. RECORDS (default: standard input) lists one record a line, \"LBA [STEP "
             "[OTHER]]\", in decimal or 0x hexadecimal; '#' starts a comment.",
             kHelpLayout.width) +
         options::help_lines(command_line(), kHelpLayout) +
         options::paragraph(
             "Exit status: 0 written, 2 a bad command line or record, or the image "
             "or the standard output cannot be written.",
             kHelpLayout.width);
}

// The reason for a refused command line, as qrxlogimage words it.
std::string refusal_text(const options::Refusal& refusal) {
  using Kind = options::Refusal::Kind;
  // No default case, so that a compiler that checks enum switches can point out a new kind. The
  // kinds that break out share the wording after the switch.
  switch (refusal.kind) {
    case Kind::kValueMissing:
    case Kind::kValueRefused:  // every value it takes is a byte
      return refusal.argument + " needs a byte value";
    case Kind::kOperandRefused:
      return refusal.reason;
    case Kind::kUnknownOption:
    case Kind::kValueGiven:
      break;
  }
  return "unknown option " + refusal.argument;
}

// Returns the exit status so that a caller can refuse and leave in one statement. Everything goes
// to standard error; only a requested help text goes to standard output.
int usage_error(const std::string& message) {
  std::cerr << "qrxlogimage: " << message << "\n" << usage();
  return kBadInput;
}

// Inode numbers are unique only within one file system, so the device has to match as well.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The image is written from scratch: it must not be the list it is made from, by any name (a
// link, another spelling, standard input redirected from it).
bool is_own_input(const std::string& image_path, const std::string& records_path) {
  struct stat image, records;
  if (stat(image_path.c_str(), &image) != 0) return false;  // nothing there yet
  const bool from_stdin = records_path.empty() || records_path == "-";
  // stat follows links to the file itself, and fstat sees the file behind a redirection such as "<
  // list.txt", for which there is no path to compare.
  const int read =
      from_stdin ? fstat(STDIN_FILENO, &records) : stat(records_path.c_str(), &records);
  // A list that cannot be examined is not reported here; opening it later gives the "cannot read"
  // message.
  return read == 0 && same_file(image, records);
}

// Everything that can be refused is refused before the image file is written: the command line,
// the list's path, each record and the record count. A bad line in the list therefore leaves an
// earlier image as it was.
int log_image_main(int argc, char** argv) {
  ImageRequest request;
  if (const auto refusal = options::parse(command_line(), 1, argc, argv, request)) {
    return usage_error(refusal_text(*refusal));
  }
  // Comes before the check for a missing image, so that --help works alone.
  if (request.help) {
    std::cout << usage();
    return kWritten;
  }
  const std::string& image_path = request.image_path;
  const std::string& records_path = request.records_path;
  if (image_path.empty()) return usage_error("no image file given");
  if (is_own_input(image_path, records_path)) {
    return usage_error("will not write the image " + image_path + " over the records it reads");
  }

  sim::LogImageBuilder image;
  image.marker(request.state, request.step);
  std::string error;
  std::ifstream file;
  if (!records_path.empty() && records_path != "-") {
    file.open(records_path);
    if (!file) return usage_error("cannot read " + records_path);
  }
  // The file was opened only when a path other than "-" was given; otherwise the records come from
  // standard input.
  if (!qrxlogimage::read_records(file.is_open() ? file : std::cin, &image, &error)) {
    return usage_error(error);
  }
  // The builder is filled first and counted afterwards, so the message can give the full number of
  // records. The check has to precede build().
  if (image.record_count() > sim::LogImageBuilder::kMaxRecords) {
    return usage_error(std::to_string(image.record_count()) + " records, more than the log's " +
                       std::to_string(sim::LogImageBuilder::kMaxRecords));
  }
  // The command line was fine in this case, so the message comes without the usage text.
  if (!sim::write_image_file(image_path, image.build())) {
    std::cerr << "qrxlogimage: cannot write " << image_path << "\n";
    return kBadInput;
  }
  return kWritten;
}

}  // namespace

int main(int argc, char** argv) {
  const int status = log_image_main(argc, argv);
  // Output is buffered, so a full disk or a closed pipe may show only when the stream is closed.
  // Such a failure replaces even a successful status with 2.
  return platform::close_stdout("qrxlogimage") ? status : kBadInput;
}
