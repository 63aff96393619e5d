// qrxlog on an x86 Linux PC that holds the QRX card. It reads no arguments.
#include <cstdio>
#include <string>

#include "app/program.h"
#include "card/pci_setup.h"
#include "host/linux_backend.h"
#include "platform/backend.h"

int main() {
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
  program_main();
}
