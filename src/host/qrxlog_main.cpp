// qrxlog on an x86 Linux PC that holds the QRX card. Apart from --help and --version, which print
// and leave before the machine is touched, it reads no arguments.
#include <cstdio>
#include <string>

#include "app/program.h"
#include "platform/interrupt.h"
#include "host/qrxlog_options.h"
#include "card/pci_setup.h"
#include "host/linux_backend.h"
#include "platform/backend.h"

int main(int argc, char** argv) {
  switch (qrxlog_request(argc, argv)) {
    case QrxlogRequest::kHelp:
      std::fputs(qrxlog_help().c_str(), stdout);
      return 0;
    case QrxlogRequest::kVersion:
      std::fputs(qrxlog_version().c_str(), stdout);
      return 0;
    case QrxlogRequest::kRun:
      break;
  }
  // From here on Ctrl+C ends the run through the program's own end, not by the signal.
  platform::catch_interrupt();
  static host::LinuxHost host;  // static: std::exit, where every run ends, destroys it
  // The configuration names the ports the run drives. It is read here as the run reads it, on a
  // backend of files alone, so that the ports' owner is checked before anything else happens;
  // installing the run's backend afterwards starts afresh (blank screen, no open file).
  platform::install_backend(host.files_backend());
  const uint16_t card_ports = card_load_base_port();
  std::string error;
  const int status = host.start(card_ports, &error);
  if (status != 0) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return status;
  }
  platform::install_backend(host.backend());
  program_main("qrxlog");
}
