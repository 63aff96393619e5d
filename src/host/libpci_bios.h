// The PCI BIOS's three configuration calls over libpci: the machine's functions enumerated once,
// in the BIOS's order, and 16-bit configuration words read and written at the device itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/pci_enumeration.h"
#include "platform/backend.h"

struct pci_access;
struct pci_dev;

namespace host {

class LibpciBios : public platform::PciBios {
 public:
  LibpciBios() = default;
  ~LibpciBios() override;
  LibpciBios(const LibpciBios&) = delete;
  LibpciBios& operator=(const LibpciBios&) = delete;

  // Opens libpci and enumerates the functions of PCI domain 0, the one a PC BIOS serves.
  // libpci reports a failure to open as fatal: `fatal` gets its message and must end the process.
  using FatalHandler = void (*)(const std::string& message);
  void open(FatalHandler fatal);

  const std::vector<PciFunction>& functions() const { return functions_; }

  uint8_t find_device(uint16_t device_id, uint16_t vendor_id, uint16_t index,
                      platform::PciAddress* found) override;
  // Registers outside the 256-byte space or at an odd offset give pci_code::kBadRegister.
  uint8_t read_config_word(platform::PciAddress where, uint16_t reg, uint16_t* value) override;
  uint8_t write_config_word(platform::PciAddress where, uint16_t reg, uint16_t value) override;

 private:
  pci_dev* device_at(platform::PciAddress where) const;

  pci_access* access_ = nullptr;
  std::vector<PciFunction> functions_;
};

}  // namespace host
