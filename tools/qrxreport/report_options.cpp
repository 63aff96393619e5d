/*
 * Reads the command line into ReportOptions and writes the usage text, both from the one option
 * table in command_line, so an option added there is parsed and explained alike.
 * parse_report_options turns a refusal of the table's parser into words through refusal_text, then
 * checks what the table does not: options that exclude each other. The checks of single values
 * report through a string and a false result.
 */
#include "tools/qrxreport/report_options.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace qrxreport {
namespace {

// 48-bit LBAs: a capacity beyond that cannot be addressed.
constexpr uint64_t kMaxCapacitySectors = uint64_t{1} << 48;

}  // namespace

bool named_path(std::string_view option, std::string_view path, std::string* error) {
  if (!path.empty()) return true;
  *error = std::string(option) + ": " + kEmptyPath;
  return false;
}

bool parse_capacity(std::string_view digits, uint64_t* sectors, std::string* error) {
  // from_chars takes no sign or leading space and reports a number too large for 64 bits. It stops
  // at the first character that is not a digit, so the end is compared to refuse 12x. That text
  // still leaves 12 in *sectors, which is why take_capacity parses into a local and copies only on
  // success.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *sectors);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
      *sectors == 0 || *sectors > kMaxCapacitySectors) {
    *error = "--capacity '" + std::string(digits) + "' is not a sector count from 1 to 2^48";
    return false;
  }
  return true;
}

namespace {

// DIR, once.
bool set_dir(const std::string& dir, ReportOptions& options, std::string* reason) {
  // dir_given, not the text of `dir`, tells a repeated directory, so naming the default one twice
  // is refused as well.
  if (dir.empty()) {
    *reason = kEmptyPath;
  } else if (options.dir_given) {
    *reason = "more than one directory given";
  } else {
    options.dir = dir;
    options.dir_given = true;
  }
  // Counts on `reason` being empty on entry; text left in it would read as a refusal.
  return reason->empty();
}

using options::Synopsis;

const options::CommandLine<ReportOptions>& command_line() {
  // Built on the first call and kept for the life of the program, so the reference returned stays
  // valid.
  static const std::vector<options::Option<ReportOptions>> kOptions = {
      {"--json", "", "print the summary and the findings as one JSON document",
       options::turn_on<&ReportOptions::json>},
      {"--tty", "",
       "draw the summary and the zone map for an 80-column console, in colour when the terminal "
       "has colours",
       options::turn_on<&ReportOptions::tty>, Synopsis::kOrPrevious},
      {"--html", "FILE", "also write a self-contained HTML page with a map of the drive",
       take_html<ReportOptions>},
      {"--capacity", "SECTORS",
       "draw the map up to this many sectors (default: the highest defect)",
       take_capacity<ReportOptions>},
      {"--help", "", "", options::turn_on<&ReportOptions::help>, Synopsis::kLeftOut},
      {"-h", "", "", options::turn_on<&ReportOptions::help>, Synopsis::kLeftOut},
  };
  static const options::CommandLine<ReportOptions> kLine = {.options = kOptions,
                                                            .operand = set_dir};
  return kLine;
}

}  // namespace

bool parse_report_options(int argc, const char* const* argv, ReportOptions* options,
                          std::string* error) {
  // Starts at argument 1, past the program's name.
  if (const auto refusal = options::parse(command_line(), 1, argc, argv, *options)) {
    *error = refusal_text(*refusal, "");
    return false;
  }
  // Checked after the whole line is read, so the order of the two does not matter. `options` is
  // already filled in by then, and is not to be used after a false result.
  if (options->json && options->tty) {
    *error = "--json and --tty exclude each other";
    return false;
  }
  return true;
}

std::string report_usage() {
  const std::string start = "usage: qrxreport ";
  std::vector<std::string> words = {"[DIR]"};
  for (std::string& group : options::synopsis_groups(command_line())) words.push_back(group);
  return start + options::wrap(words, start.size(), start.size(), kHelpLayout.width) +
         options::paragraph(
             "Checks the five files that qrxlog wrote into DIR (default ./defects) "
             "against each other and summarises the defects.",
             kHelpLayout.width) +
         options::help_lines(command_line(), kHelpLayout) +
         options::paragraph(
             "Exit status: 0 all files agree and the run is complete, 1 findings, 2 a file "
             "cannot be read or a bad command line, 3 the files agree but the run is partial "
             "(more than 12000 records, whose keys are not all sorted; no defect.dft for more "
             "than 4000 keys; or drive commands that failed, from qrxlog-run.json beside the "
             "files).",
             kHelpLayout.width);
}

std::string refusal_text(const options::Refusal& refusal, std::string_view command) {
  using Kind = options::Refusal::Kind;
  // The kinds that break out share the wording for an unknown option. For --tty and a command
  // named compare, that is "compare takes no option --tty".
  switch (refusal.kind) {
    case Kind::kValueMissing:
      return refusal.argument + " needs a value";
    case Kind::kValueRefused:
    case Kind::kOperandRefused:
      return refusal.reason;
    case Kind::kUnknownOption:
    case Kind::kValueGiven:
      break;
  }
  if (command.empty()) return "unknown option " + refusal.argument;
  return std::string(command) + " takes no option " + refusal.argument;
}

std::string bad_command_line(const std::string& error) {
  return "qrxreport: " + error + " (try qrxreport --help)\n";
}

}  // namespace qrxreport
