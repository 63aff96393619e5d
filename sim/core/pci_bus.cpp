/*
 * Answers PCI BIOS calls from a list of attached functions, where a function's place in the list
 * is its device number on bus 0. A search turns a place into an address, and the configuration
 * calls turn the address back through at() before the function sees the register.
 */
#include "sim/core/pci_bus.h"

#include "platform/backend.h"

namespace sim {

namespace {
constexpr int kDevfnDeviceShift = 3;
}

uint8_t PciBus::find_device(uint16_t device_id, uint16_t vendor_id, uint16_t index,
                            platform::PciAddress* found) {
  uint16_t seen = 0;
  for (size_t slot = 0; slot < slots_.size(); ++slot) {
    const PciFunction* f = slots_[slot];
    if (f->vendor_id() != vendor_id || f->device_id() != device_id) continue;
    // Only matching functions are counted, so index 1 means the second match; without one, `found`
    // stays untouched.
    if (seen++ == index) {
      found->bus = 0;
      // Slot 2 gives devfn 0x10; the low three bits, the function number, stay 0.
      found->devfn = static_cast<uint8_t>(slot << kDevfnDeviceShift);
      return pci_code::kSuccess;
    }
  }
  return pci_code::kDeviceNotFound;
}

PciFunction* PciBus::at(platform::PciAddress where) const {
  const size_t slot = where.devfn >> kDevfnDeviceShift;
  if (where.bus != 0 || (where.devfn & 0x07) != 0 || slot >= slots_.size()) return nullptr;
  return slots_[slot];
}

uint8_t PciBus::read_config_word(platform::PciAddress where, uint16_t reg, uint16_t* value) {
  PciFunction* f = at(where);
  if (f == nullptr) return pci_code::kDeviceNotFound;
  if (reg % 2 != 0 || reg >= kConfigHeaderBytes || !f->read_config(reg, value)) {
    return pci_code::kBadRegister;
  }
  return pci_code::kSuccess;
}

uint8_t PciBus::write_config_word(platform::PciAddress where, uint16_t reg, uint16_t value) {
  PciFunction* f = at(where);
  if (f == nullptr) return pci_code::kDeviceNotFound;
  if (reg % 2 != 0 || reg >= kConfigHeaderBytes || !f->write_config(reg, value)) {
    return pci_code::kBadRegister;
  }
  // Comes after the function took the value, so the listener sees the new decoding.
  if (config_written_) config_written_();
  return pci_code::kSuccess;
}

}  // namespace sim
