// The PCI functions of the machine as a PC BIOS enumerates them, and the BIOS's way of finding the
// n-th instance of a (device ID, vendor ID) pair among them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backend.h"

namespace host {

struct PciFunction {
  uint8_t bus = 0;
  uint8_t device = 0;    // 0..31
  uint8_t function = 0;  // 0..7
  uint16_t vendor_id = 0;
  uint16_t device_id = 0;
};

platform::PciAddress address_of(const PciFunction& function);

// Sorts into bus, device, function order.
void sort_in_bios_order(std::vector<PciFunction>& functions);

// FIND_PCI_DEVICE over functions in BIOS order: the `index`-th (from 0) that carries both IDs.
// Success with its address in `found`, or pci_code::kDeviceNotFound.
uint8_t find_instance(const std::vector<PciFunction>& functions, uint16_t device_id,
                      uint16_t vendor_id, uint16_t index, platform::PciAddress* found);

}  // namespace host
