// qrxlog on an x86 Linux PC that holds the QRX card. It reads no arguments.
#include <cstdio>
#include <string>

#include "app/program.h"
#include "host/linux_backend.h"
#include "platform/backend.h"

int main() {
  static host::LinuxHost host;  // static: std::exit, where every run ends, destroys it
  std::string error;
  const int status = host.start(&error);
  if (status != 0) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return status;
  }
  platform::install_backend(host.backend());
  program_main();
}
