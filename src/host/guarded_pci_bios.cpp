/*
 * Passes PCI BIOS calls through to the wrapped object, but puts an ownership check before the
 * first configuration write to each function. The check reads the function's IDs, asks the drivers
 * object for a problem, and remembers a function without one in cleared_. programming_problem asks
 * the same question ahead of time, for a function found by its IDs.
 */
#include "host/guarded_pci_bios.h"

#include "host/host_constants.h"
#include "platform/backend.h"

namespace host {

namespace {

// PCI packs the function into the low three bits: devfn 0x1A is device 3, function 2. The IDs are
// left for the caller to fill in.
PciFunction function_of(platform::PciAddress where) {
  PciFunction function;
  function.bus = where.bus;
  function.device = static_cast<uint8_t>(where.devfn >> pci_devfn::kFunctionBits);
  function.function = where.devfn & pci_devfn::kFunctionMask;
  return function;
}

}  // namespace

std::string programming_problem(platform::PciBios& bios, PciDrivers& drivers, uint16_t device_id,
                                uint16_t vendor_id, uint16_t index) {
  platform::PciAddress where;
  if (bios.find_device(device_id, vendor_id, index, &where) != pci_code::kSuccess) return "";
  PciFunction function = function_of(where);
  function.vendor_id = vendor_id;
  function.device_id = device_id;
  return drivers.problem(function);
}

uint8_t GuardedPciBios::find_device(uint16_t device_id, uint16_t vendor_id, uint16_t index,
                                    platform::PciAddress* found) {
  return bios_.find_device(device_id, vendor_id, index, found);
}

uint8_t GuardedPciBios::read_config_word(platform::PciAddress where, uint16_t reg,
                                         uint16_t* value) {
  return bios_.read_config_word(where, reg, value);
}

uint8_t GuardedPciBios::read_ids(platform::PciAddress where, PciFunction* function) {
  const uint8_t code = bios_.read_config_word(where, pci_config::kVendorId, &function->vendor_id);
  if (code != pci_code::kSuccess) return code;
  return bios_.read_config_word(where, pci_config::kDeviceId, &function->device_id);
}

uint8_t GuardedPciBios::write_config_word(platform::PciAddress where, uint16_t reg,
                                          uint16_t value) {
  const std::pair<uint8_t, uint8_t> key{where.bus, where.devfn};
  if (!cleared_.contains(key)) {
    // The IDs name the function in the refusal; a function that cannot be read is not written.
    PciFunction function = function_of(where);
    // A failed ID read becomes the result of the write, and the function stays uncleared, so the
    // next write checks again.
    const uint8_t code = read_ids(where, &function);
    if (code != pci_code::kSuccess) return code;
    const std::string problem = drivers_.problem(function);
    if (!problem.empty()) {
      // If the callback returns, nothing is remembered, and a later write is checked and refused
      // anew.
      refused_(problem);
      return host_pci_code::kAccessFailed;
    }
    // Cleared before the write itself, so a write that fails does not cause another check.
    cleared_.insert(key);
  }
  return bios_.write_config_word(where, reg, value);
}

}  // namespace host
