#include "host/qrxlog_options.h"

#include <string_view>

#ifndef QRX_VERSION
#error "QRX_VERSION must hold the project's version"
#endif
#ifndef QRX_C_DRIVE_DIR
#error "QRX_C_DRIVE_DIR must name the host directory that stands for C:\\"
#endif

QrxlogRequest qrxlog_request(int argc, char** argv) {
  QrxlogRequest request = QrxlogRequest::kRun;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (arg == "--help") return QrxlogRequest::kHelp;
    if (arg == "--version") request = QrxlogRequest::kVersion;
  }
  return request;
}

std::string qrxlog_help() {
  return "usage: qrxlog [--help | --version]\n"
         "Reads the defect log of the hard drive on the QRX card and writes five files\n"
         "(defect.bin, defect.txt, sorted.txt, sorted.bin, defect.dft) into the directory\n"
         "defects under the current directory, which must exist.\n"
         "The card's configuration is read from PCI_CONF.ADR in the current directory,\n"
         "else from " QRX_C_DRIVE_DIR
         "/PCI_CONF.ADR; without either, the built-in defaults\n"
         "are used. Run it as root on the x86 PC that holds the card, in a terminal of at\n"
         "least 80x25. Any other argument is ignored.\n"
         "  --help      show this text and exit\n"
         "  --version   show the version and exit\n"
         "Exit status: 0 done, 1 an output file could not be written, 4 no access to the\n"
         "I/O ports, 5 no access to the PCI configuration space, 6 no usable terminal,\n"
         "7 the ports of BAR_0 belong to a kernel driver (see /proc/ioports).\n"
         "See man qrxlog.\n";
}

std::string qrxlog_version() {
  return "qrxlog " QRX_VERSION "\n";
}
