// qrxlog on an x86 Linux PC that holds the QRX card. Apart from --help, --version and
// --check-config, which print and leave before a port, a PCI function's configuration or the
// terminal is touched (--check-config reads the PCI bus's list), it reads no arguments.
#include <cstdio>
#include <string>

#include "app/config_report.h"
#include "app/program.h"
#include "card/config_check.h"
#include "card/pci_setup.h"
#include "host/host_constants.h"
#include "host/linux_backend.h"
#include "host/qrxlog_options.h"
#include "platform/backend.h"
#include "platform/exit_status.h"
#include "platform/interrupt.h"
#include "platform/stdout_check.h"

namespace {

constexpr const char* kProgram = "qrxlog";

// What was printed must have reached standard output, or the status says it did not.
int printed(int status) {
  return platform::close_stdout(kProgram) ? status : exit_status::kFileFailure;
}

// The configuration as the run reads it, on a backend of files alone: nothing else is touched.
void read_configuration(host::LinuxHost& host) {
  platform::install_backend(host.files_backend());
  program_reset();
  card_load_base_port();
}

int check_config(host::LinuxHost& host) {
  read_configuration(host);
  host::IoportsFile owners(host::kIoportsPath);
  const ConfigReport report = config_report(
      [&owners](unsigned first, unsigned last) { return owners.problem(first, last); },
      [&host](uint16_t instance) {
        return host.programming_problem(card_config.vendor_id, card_config.device_id, instance);
      });
  std::fputs(report.text.c_str(), stdout);
  return printed(report.findings == 0 ? exit_status::kComplete : exit_status::kConfigWarnings);
}

}  // namespace

int main(int argc, char** argv) {
  std::string bad;
  switch (qrxlog_request(argc, argv, &bad)) {
    case QrxlogRequest::kHelp:
      std::fputs(qrxlog_help().c_str(), stdout);
      return printed(exit_status::kComplete);
    case QrxlogRequest::kVersion:
      std::fputs(qrxlog_version().c_str(), stdout);
      return printed(exit_status::kComplete);
    case QrxlogRequest::kBadOption:
      std::fputs(qrxlog_usage_error(bad).c_str(), stderr);
      return exit_status::kBadCommandLine;
    case QrxlogRequest::kCheckConfig:
    case QrxlogRequest::kRun:
      break;
  }
  static host::LinuxHost host;  // static: std::exit, where every run ends, destroys it
  if (qrxlog_request(argc, argv, &bad) == QrxlogRequest::kCheckConfig) return check_config(host);

  // From here on Ctrl+C ends the run through the program's own end, not by the signal.
  platform::catch_interrupt();
  // The configuration names the ports the run drives and places, so their owners are checked
  // before anything else happens; installing the run's backend afterwards starts afresh (blank
  // screen, no open file).
  read_configuration(host);
  const host::CardPlacement placement = {card_config.vendor_id, card_config.device_id,
                                         programmed_cards(card_config),
                                         config_port_blocks(card_config)};
  std::string error;
  const int status = host.start(placement, &error);
  if (status != 0) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return status;
  }
  platform::install_backend(host.backend());
  program_reset();
  program_main(kProgram);
}
