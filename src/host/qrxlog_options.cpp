/*
 * Turns the arguments into a single request and builds the texts that answer it. One static table
 * of options feeds the parser, the usage line and the help's option lines. qrxlog_request looks
 * for --help before it parses, then lets the table's apply functions change a request that starts
 * as kRun. The text functions return strings and print nothing, so the caller picks the stream and
 * the exit status.
 */
#include "host/qrxlog_options.h"

#include <string_view>
#include <vector>

#include "options/option_table.h"
#include "platform/exit_status.h"

#ifndef QRX_VERSION
#error "QRX_VERSION must hold the project's version"
#endif
#ifndef QRX_C_DRIVE_DIR
#error "QRX_C_DRIVE_DIR must name the host directory that stands for C:\\"
#endif

namespace {

// Each request sets what the run does; --version wins over --check-config, whatever the order.
template <QrxlogRequest request>
bool ask(const std::string&, QrxlogRequest& asked, std::string*) {
  // "--check-config --version" goes from kRun to kCheckConfig to kVersion; in the other order the
  // second switch finds neither condition true and kVersion stays.
  if (asked == QrxlogRequest::kRun || request == QrxlogRequest::kVersion) asked = request;
  return true;
}

// Arguments that are no option are ignored.
bool ignore(const std::string&, QrxlogRequest&, std::string*) {
  // True lets the parser go on; with a null operand rule it would refuse the argument as an
  // unknown option.
  return true;
}

const options::CommandLine<QrxlogRequest>& command_line() {
  // Static because kLine keeps only a span over these rows, which owns nothing.
  static const std::vector<options::Option<QrxlogRequest>> kOptions = {
      {"--help", "", "show this text and exit", ask<QrxlogRequest::kHelp>},
      {"--version", "", "show the version and exit", ask<QrxlogRequest::kVersion>,
       options::Synopsis::kOrPrevious},
      {"--check-config", "",
       "show how PCI_CONF.ADR is read and which ports it places, without touching the hardware",
       ask<QrxlogRequest::kCheckConfig>, options::Synopsis::kOrPrevious},
  };
  // value_after_equals stays false, so "--version=1" is looked up whole and refused as unknown.
  static const options::CommandLine<QrxlogRequest> kLine = {
      .options = kOptions,
      // Even "-" alone: a run never starts on something that looks like an option.
      .names_option = [](std::string_view arg) { return arg.starts_with('-'); },
      .operand = ignore,
  };
  return kLine;
}

std::string usage() {
  // Gives "usage: qrxlog [--help | --version | --check-config]" without a newline, which the
  // callers add.
  return "usage: qrxlog " + options::synopsis(command_line());
}

// The statuses --help lists: qrxlog's own, in numeric order.
constexpr int kListedStatuses[] = {
    exit_status::kComplete,         exit_status::kFileFailure,    exit_status::kBadCommandLine,
    exit_status::kNoPortAccess,     exit_status::kNoPciAccess,    exit_status::kNoTerminal,
    exit_status::kPortsNotTheCards, exit_status::kReadWithErrors, exit_status::kNothingRead,
    exit_status::kConfigWarnings,   exit_status::kAborted,
};
constexpr size_t kHelpWidth = 79;
// The longest name, --check-config, takes 16 columns with its two leading spaces, so every
// option's text can start on the name's own line.
constexpr options::HelpLayout kHelpLayout = {.indent = 18, .width = kHelpWidth};
constexpr size_t kStatusIndent = 6;

// One status and its meaning, wrapped under the meaning's first word.
std::string status_lines(int status) {
  std::string line = "  " + std::to_string(status);
  // Pads to the column where wrap is told it starts. resize would also cut a longer line, so a
  // status may have at most three digits if a blank is to follow it.
  line.resize(kStatusIndent, ' ');
  return line + options::wrap(options::words_of(exit_status::meaning(status)), kStatusIndent,
                              kStatusIndent, kHelpWidth);
}

}  // namespace

QrxlogRequest qrxlog_request(int argc, char** argv, std::string* bad) {
  // This pass must come before the parse, which stops at its first refusal: "--bogus --help" still
  // gives the help.
  for (int k = 1; k < argc; ++k) {
    if (std::string_view(argv[k]) == "--help") return QrxlogRequest::kHelp;
  }
  QrxlogRequest request = QrxlogRequest::kRun;
  if (const auto refusal = options::parse(command_line(), 1, argc, argv, request)) {
    *bad = refusal->argument;
    return QrxlogRequest::kBadOption;
  }
  return request;
}

std::string qrxlog_help() {
  std::string text =
      usage() +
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
      "are ignored.\n" +
      options::help_lines(command_line(), kHelpLayout) + "Exit status:\n";
  for (int status : kListedStatuses) text += status_lines(status);
  return text + "See man qrxlog.\n";
}

std::string qrxlog_usage_error(const std::string& bad) {
  return usage() + "\nqrxlog: unknown option '" + bad + "' (try qrxlog --help)\n";
}

std::string qrxlog_version() {
  // The macro must expand to a string literal, since it is joined to its neighbours at compile
  // time.
  return "qrxlog " QRX_VERSION "\n";
}
