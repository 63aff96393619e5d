// qrxlog on an x86 Linux PC that holds the QRX card. Apart from --help and --version, which print
// and leave before the machine is touched, it reads no arguments.
#include <cstdio>
#include <string>

#include "app/program.h"
#include "app/qrxlog_options.h"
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
