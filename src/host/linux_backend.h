// The services on an x86 Linux PC that holds the QRX card: ports through the kernel's permission,
// PCI configuration through libpci, the monotonic clock, the ncurses terminal and host files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/guarded_pci_bios.h"
#include "host/libpci_bios.h"
#include "host/monotonic_clock.h"
#include "host/pci_drivers.h"
#include "host/port_access.h"
#include "host/port_owners.h"
#include "host/port_permission.h"
#include "platform/backend.h"
#include "platform/port_block.h"
#include "platform/posix_files.h"
#include "terminal/curses_terminal.h"

namespace host {

// What to change when the task file's ports are another's.
inline const std::string kTaskFileRemedy =
    "BAR_0 in PCI_CONF.ADR must name the QRX card's own ports";
// What to change when a function the run would program is a driver's.
inline const std::string kCardIdsRemedy =
    "VENDOR and DEVICE in PCI_CONF.ADR must name the QRX card, which no driver owns";

// What the configuration asks of the PC: the card's PCI IDs, how many of the functions with them
// the run programs (their BARs and command word; none with the card disabled), and the port
// blocks the run places in their BARs, the one it drives (the task file) first.
struct CardPlacement {
  uint16_t vendor_id;
  uint16_t device_id;
  uint16_t programmed_cards;
  std::vector<PortBlock> blocks;
};

class LinuxHost {
 public:
  LinuxHost();

  // Gets all that the run needs, in this order: port access, the block of ports the run drives
  // (checked against the drivers that own ports, and opened), the PCI bus, the functions the run
  // programs (checked against the drivers that own functions), every other block that the run
  // places in the BAR of a card that is there (checked the same way), the terminal. On a machine
  // that cannot give one of them, returns its exit status (platform/exit_status.h) with one line
  // for standard error in `error`, and the screen has not been touched; else 0. A libpci that
  // cannot open at all ends the process right there, the same way.
  int start(const CardPlacement& placement, std::string* error);

  // The backend to install once start() has returned 0.
  platform::Backend backend();
  // Only the files, for reading the configuration before start().
  platform::Backend files_backend();

  // For --check-config: what stands in the way of programming the `index`-th function with these
  // IDs (empty when nothing does, or there is no such function). Opens the PCI bus for reading.
  std::string programming_problem(uint16_t vendor_id, uint16_t device_id, uint16_t index);

 private:
  class ExitProcess : public platform::Process {
   public:
    [[noreturn]] void exit(int status) override;
  };

  void open_pci();  // once

  IoportsFile owners_;
  PortPermission permission_;
  HostPorts ports_;
  LibpciBios pci_;
  bool pci_open_ = false;
  SysfsPciDrivers drivers_;
  GuardedPciBios guarded_pci_;
  MonotonicClock clock_;
  platform::CursesTerminal terminal_;
  platform::PosixFileSystem files_;
  ExitProcess process_;
};

// The line for standard error when the kernel refuses port access, with what would help.
std::string no_port_access_line(const PortGrant& refusal, bool as_root);

// The exit status and the line for standard error when ports from `port` on are refused; for a
// block that is another's, `remedy` says what to change.
int port_refusal_status(const PortGrant& refusal);
std::string port_refusal_line(const PortGrant& refusal, uint16_t port, bool as_root,
                              const std::string& remedy = kTaskFileRemedy);

}  // namespace host
