// Port, delay and PCI services. Each PCI call finds its device again from the triple
// (device ID, vendor ID, index); no bus or device number is kept between calls.
#include "platform/backend.h"
#include "platform/interrupt.h"
#include "platform/services.h"

namespace {
// Every port access goes here: straight to the installed backend, unless the operator has asked
// the run to stop.
platform::PortIo& ports() {
  platform::stop_if_interrupted();
  return *platform::backend().ports;
}
}  // namespace

uint8_t hw_in8(uint16_t port) {
  return ports().in8(port);
}

void hw_out8(uint16_t port, uint8_t value) {
  ports().out8(port, value);
}

uint16_t hw_in16(uint16_t port) {
  return ports().in16(port);
}

// The clocks cut a delay short when the operator asks the run to stop.
void hw_delay_ms(uint16_t ms) {
  platform::stop_if_interrupted();
  platform::backend().clock->delay_ms(ms);
  platform::stop_if_interrupted();
}

uint8_t hw_pci_find_device(uint16_t device_id, uint16_t vendor_id, uint16_t index) {
  platform::stop_if_interrupted();
  platform::PciAddress found;
  return platform::backend().pci->find_device(device_id, vendor_id, index, &found);
}

uint8_t hw_pci_read_config_word(uint16_t device_id, uint16_t vendor_id, uint16_t index,
                                uint16_t reg) {
  platform::stop_if_interrupted();
  platform::PciBios& pci = *platform::backend().pci;
  platform::PciAddress found;
  const uint8_t code = pci.find_device(device_id, vendor_id, index, &found);
  if (code != pci_code::kSuccess) return code;
  return pci.read_config_word(found, reg, &pci_last_word);
}

uint8_t hw_pci_write_config_word(uint16_t device_id, uint16_t vendor_id, uint16_t index,
                                 uint16_t reg, uint16_t value) {
  platform::stop_if_interrupted();
  platform::PciBios& pci = *platform::backend().pci;
  platform::PciAddress found;
  const uint8_t code = pci.find_device(device_id, vendor_id, index, &found);
  if (code != pci_code::kSuccess) return code;
  return pci.write_config_word(found, reg, value);
}
