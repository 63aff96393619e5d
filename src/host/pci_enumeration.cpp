/*
 * Orders PCI functions by bus, device and function, and finds the n-th one that carries a given ID
 * pair. The search counts matches in list order, so the index is the BIOS's instance number only
 * if the list was sorted first.
 */
#include "host/pci_enumeration.h"

#include <algorithm>
#include <tuple>

#include "host/host_constants.h"
#include "platform/backend.h"

namespace host {

// Device 31, function 7 packs to 31 << 3 | 7 = 0xFF.
platform::PciAddress address_of(const PciFunction& function) {
  return platform::PciAddress{
      function.bus,
      static_cast<uint8_t>(function.device << pci_devfn::kFunctionBits | function.function)};
}

void sort_in_bios_order(std::vector<PciFunction>& functions) {
  std::sort(functions.begin(), functions.end(), [](const PciFunction& a, const PciFunction& b) {
    return std::tie(a.bus, a.device, a.function) < std::tie(b.bus, b.device, b.function);
  });
}

uint8_t find_instance(const std::vector<PciFunction>& functions, uint16_t device_id,
                      uint16_t vendor_id, uint16_t index, platform::PciAddress* found) {
  unsigned seen = 0;
  for (const PciFunction& function : functions) {
    if (function.device_id != device_id || function.vendor_id != vendor_id) continue;
    if (seen == index) {
      *found = address_of(function);
      return pci_code::kSuccess;
    }
    ++seen;
  }
  // Fewer than index + 1 matches: found keeps whatever it held.
  return pci_code::kDeviceNotFound;
}

}  // namespace host
