// Which kernel driver owns a PCI function. PCI_CONF.ADR's VENDOR and DEVICE decide which function
// root writes BARs and a command word into, so wrong IDs could reprogram the PC's own network card
// or disk controller under its driver. The kernel shows in sysfs, for every function, the driver
// bound to it (the `driver` link in the function's directory). The program cannot tell the QRX
// card by its class (the card's configuration space gives none the program knows), so what it
// refuses is a function that a driver owns, or one whose owner sysfs cannot show.
#pragma once

#include <string>

#include "host/pci_enumeration.h"

namespace host {

// Where the kernel lists the PCI functions, one directory each.
constexpr const char* kSysfsPciDevices = "/sys/bus/pci/devices";

class PciDrivers {
 public:
  virtual ~PciDrivers() = default;
  // Empty when no driver owns the function; else one line naming the function, its IDs and its
  // driver, or saying why the owner cannot be told.
  virtual std::string problem(const PciFunction& function) = 0;
};

// "00:03.0 (8086:100E)": the function as lspci names it, with its IDs.
std::string function_name(const PciFunction& function);

// The kernel's list under `devices` (kSysfsPciDevices), looked at afresh at every question.
class SysfsPciDrivers : public PciDrivers {
 public:
  explicit SysfsPciDrivers(std::string devices) : devices_(std::move(devices)) {}
  std::string problem(const PciFunction& function) override;

 private:
  std::string devices_;
};

}  // namespace host
