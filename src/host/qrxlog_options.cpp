#include "host/qrxlog_options.h"

#include <string_view>

#include "platform/exit_status.h"

#ifndef QRX_VERSION
#error "QRX_VERSION must hold the project's version"
#endif
#ifndef QRX_C_DRIVE_DIR
#error "QRX_C_DRIVE_DIR must name the host directory that stands for C:\\"
#endif

namespace {

constexpr const char* kUsage = "usage: qrxlog [--help | --version | --check-config]";

// The statuses --help lists: qrxlog's own, in numeric order.
constexpr int kListedStatuses[] = {
    exit_status::kComplete,         exit_status::kFileFailure,    exit_status::kBadCommandLine,
    exit_status::kNoPortAccess,     exit_status::kNoPciAccess,    exit_status::kNoTerminal,
    exit_status::kPortsNotTheCards, exit_status::kReadWithErrors, exit_status::kNothingRead,
    exit_status::kConfigWarnings,   exit_status::kAborted,
};
constexpr size_t kHelpWidth = 79;
constexpr size_t kStatusIndent = 6;

// One status and its meaning, wrapped under the meaning's first word.
std::string status_lines(int status) {
  std::string out;
  std::string line = "  " + std::to_string(status);
  line.resize(kStatusIndent, ' ');
  const std::string_view meaning = exit_status::meaning(status);
  size_t at = 0;
  while (at < meaning.size()) {
    size_t end = meaning.find(' ', at);
    if (end == std::string_view::npos) end = meaning.size();
    const std::string_view word = meaning.substr(at, end - at);
    if (line.size() > kStatusIndent && line.size() + 1 + word.size() > kHelpWidth) {
      out += line + "\n";
      line.assign(kStatusIndent, ' ');
    } else if (line.size() > kStatusIndent) {
      line += ' ';
    }
    line += word;
    at = end + 1;
  }
  return out + line + "\n";
}

}  // namespace

QrxlogRequest qrxlog_request(int argc, char** argv, std::string* bad) {
  QrxlogRequest request = QrxlogRequest::kRun;
  for (int k = 1; k < argc; ++k) {
    if (std::string_view(argv[k]) == "--help") return QrxlogRequest::kHelp;
  }
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (arg == "--version") {
      request = QrxlogRequest::kVersion;
    } else if (arg == "--check-config") {
      if (request == QrxlogRequest::kRun) request = QrxlogRequest::kCheckConfig;
    } else if (arg.starts_with('-')) {
      *bad = arg;
      return QrxlogRequest::kBadOption;
    }
  }
  return request;
}

std::string qrxlog_help() {
  std::string text =
      std::string(kUsage) +
      "\n"
      "Reads the defect log of the hard drive on the QRX card and writes five files\n"
      "(defect.bin, defect.txt, sorted.txt, sorted.bin, defect.dft) and the run's\n"
      "record, qrxlog-run.json, into the directory defects under the current\n"
      "directory, which must exist.\n"
      "The card's configuration is read from PCI_CONF.ADR in the current directory,\n"
      "else from " QRX_C_DRIVE_DIR
      "/PCI_CONF.ADR; without either, the built-in defaults\n"
      "are used. Run it as root on the x86 PC that holds the card, in a terminal of at\n"
      "least 80x25. Ctrl+C stops a run at any moment. Arguments that are no option\n"
      "are ignored.\n"
      "  --help          show this text and exit\n"
      "  --version       show the version and exit\n"
      "  --check-config  show how PCI_CONF.ADR is read and which ports it places,\n"
      "                  without touching the hardware\n"
      "Exit status:\n";
  for (int status : kListedStatuses) text += status_lines(status);
  return text + "See man qrxlog.\n";
}

std::string qrxlog_usage_error(const std::string& bad) {
  return std::string(kUsage) + "\nqrxlog: unknown option '" + bad + "' (try qrxlog --help)\n";
}

std::string qrxlog_version() {
  return "qrxlog " QRX_VERSION "\n";
}
