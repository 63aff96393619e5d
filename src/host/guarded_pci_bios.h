// The PCI BIOS with one rule added: no configuration write reaches a function that a kernel
// driver owns. Before the first write to each function its owner is asked for; a function that
// is another's is never written, whatever the configuration names later in the run.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "host/pci_drivers.h"
#include "platform/backend.h"

namespace host {

// What stands in the way of programming the `index`-th function with these IDs: empty when there
// is none, or when no driver owns it.
std::string programming_problem(platform::PciBios& bios, PciDrivers& drivers, uint16_t device_id,
                                uint16_t vendor_id, uint16_t index);

class GuardedPciBios : public platform::PciBios {
 public:
  // Gets the line of a refused write; meant to end the process. Should it return, the write is
  // refused with host_pci_code::kAccessFailed.
  using Refused = std::function<void(const std::string& problem)>;
  GuardedPciBios(platform::PciBios& bios, PciDrivers& drivers, Refused refused)
      : bios_(bios), drivers_(drivers), refused_(std::move(refused)) {}

  uint8_t find_device(uint16_t device_id, uint16_t vendor_id, uint16_t index,
                      platform::PciAddress* found) override;
  uint8_t read_config_word(platform::PciAddress where, uint16_t reg, uint16_t* value) override;
  uint8_t write_config_word(platform::PciAddress where, uint16_t reg, uint16_t value) override;

 private:
  // The function's IDs from its configuration space; the first code that is not a success.
  uint8_t read_ids(platform::PciAddress where, PciFunction* function);

  platform::PciBios& bios_;
  PciDrivers& drivers_;
  Refused refused_;
  std::set<std::pair<uint8_t, uint8_t>> cleared_;  // (bus, devfn) found free once
};

}  // namespace host
