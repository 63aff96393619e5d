#include "tools/qrxreport/report_options.h"

#include <charconv>
#include <string_view>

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
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *sectors);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
      *sectors == 0 || *sectors > kMaxCapacitySectors) {
    *error = "--capacity '" + std::string(digits) + "' is not a sector count from 1 to 2^48";
    return false;
  }
  return true;
}

bool parse_report_options(int argc, const char* const* argv, ReportOptions* options,
                          std::string* error) {
  bool dir_given = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    const auto value = [&](std::string_view name) -> const char* {
      if (k + 1 < argc) return argv[++k];
      *error = std::string(name) + " needs a value";
      return nullptr;
    };
    if (arg == "--help" || arg == "-h") {
      options->help = true;
    } else if (arg.empty()) {
      *error = kEmptyPath;
      return false;
    } else if (arg == "--json") {
      options->json = true;
    } else if (arg == "--tty") {
      options->tty = true;
    } else if (arg == "--html") {
      const char* path = value(arg);
      if (path == nullptr || !named_path(arg, path, error)) return false;
      options->html_path = path;
    } else if (arg == "--capacity") {
      const char* text = value(arg);
      if (text == nullptr) return false;
      uint64_t sectors = 0;
      if (!parse_capacity(text, &sectors, error)) return false;
      options->capacity_sectors = sectors;
    } else if (arg.starts_with("-") && arg != "-") {
      *error = "unknown option " + std::string(arg);
      return false;
    } else if (dir_given) {
      *error = "more than one directory given";
      return false;
    } else {
      options->dir = std::string(arg);
      dir_given = true;
    }
  }
  if (options->json && options->tty) {
    *error = "--json and --tty exclude each other";
    return false;
  }
  return true;
}

std::string report_usage() {
  return "usage: qrxreport [DIR] [--json | --tty] [--html FILE] [--capacity SECTORS]\n"
         "Checks the five files that qrxlog wrote into DIR (default ./defects) against each\n"
         "other and summarises the defects.\n"
         "  --json               print the summary and the findings as one JSON document\n"
         "  --tty                draw the summary and the zone map for an 80-column console,\n"
         "                       in colour when the terminal has colours\n"
         "  --html FILE          also write a self-contained HTML page with a map of the drive\n"
         "  --capacity SECTORS   draw the map up to this many sectors (default: the highest "
         "defect)\n"
         "Exit status: 0 all files agree and the run is complete, 1 findings, 2 a file cannot\n"
         "be read or a bad command line, 3 the files agree but the run is partial (more than\n"
         "12000 records, whose keys are not all sorted; no defect.dft for more than 4000\n"
         "keys; or drive commands that failed, from qrxlog-run.json beside the files).\n";
}

std::string bad_command_line(const std::string& error) {
  return "qrxreport: " + error + " (try qrxreport --help)\n";
}

}  // namespace qrxreport
