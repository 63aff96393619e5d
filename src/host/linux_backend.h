// The services on an x86 Linux PC that holds the QRX card: ports through the kernel's permission,
// PCI configuration through libpci, the monotonic clock, the ncurses terminal and host files.
#pragma once

#include <cstdint>
#include <string>

#include "host/libpci_bios.h"
#include "host/monotonic_clock.h"
#include "host/port_access.h"
#include "host/port_owners.h"
#include "host/port_permission.h"
#include "platform/backend.h"
#include "platform/posix_files.h"
#include "terminal/curses_terminal.h"

namespace host {

class LinuxHost {
 public:
  LinuxHost();

  // Gets all that the run needs, in this order: port access, the card's block of ports from
  // `card_ports` on (checked against the drivers that own ports, and opened), the PCI bus, the
  // terminal. On a machine that cannot give one of them, returns its exit status (host_constants.h)
  // with one line for standard error in `error`, and the screen has not been touched; else 0. A
  // libpci that cannot open at all ends the process right there, the same way.
  int start(uint16_t card_ports, std::string* error);

  // The backend to install once start() has returned 0.
  platform::Backend backend();
  // Only the files, for reading the configuration before start().
  platform::Backend files_backend();

 private:
  class ExitProcess : public platform::Process {
   public:
    [[noreturn]] void exit(int status) override;
  };

  IoportsFile owners_;
  PortPermission permission_;
  HostPorts ports_;
  LibpciBios pci_;
  MonotonicClock clock_;
  platform::CursesTerminal terminal_;
  platform::PosixFileSystem files_;
  ExitProcess process_;
};

// The line for standard error when the kernel refuses port access, with what would help.
std::string no_port_access_line(const PortGrant& refusal, bool as_root);

// The exit status and the line for standard error when ports from `port` on are refused.
int port_refusal_status(const PortGrant& refusal);
std::string port_refusal_line(const PortGrant& refusal, uint16_t port, bool as_root);

}  // namespace host
