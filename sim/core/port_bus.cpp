/*
 * Sends each port access to the device whose window holds the port, by way of a claim list built
 * from the devices' windows. Each access tests the tracing switch once; the traced variants make
 * the same access and then append it to the trace.
 */
#include "sim/core/port_bus.h"

namespace sim {

void PortBus::remap() {
  // Rebuilt from nothing, so a device that stopped decoding loses its ports.
  claims_.clear();
  for (PortDevice* device : devices_) {
    const PortWindow window = device->window();
    if (window.count != 0) claims_.push_back(Claim{window.base, window.count, device});
  }
}

uint8_t PortBus::in8(uint16_t port) {
  if (tracing_) [[unlikely]]
    return traced_in8(port);
  return access_in8(port);
}

void PortBus::out8(uint16_t port, uint8_t value) {
  if (tracing_) [[unlikely]]
    return traced_out8(port, value);
  access_out8(port, value);
}

uint16_t PortBus::in16(uint16_t port) {
  if (tracing_) [[unlikely]]
    return traced_in16(port);
  return access_in16(port);
}

uint8_t PortBus::traced_in8(uint16_t port) {
  const uint8_t value = access_in8(port);
  // A read that no device claimed is recorded too, with 0xFF.
  trace_.push_back(PortAccess{PortAccess::Dir::kRead, 8, port, value});
  return value;
}

void PortBus::traced_out8(uint16_t port, uint8_t value) {
  access_out8(port, value);
  trace_.push_back(PortAccess{PortAccess::Dir::kWrite, 8, port, value});
}

uint16_t PortBus::traced_in16(uint16_t port) {
  const uint16_t value = access_in16(port);
  trace_.push_back(PortAccess{PortAccess::Dir::kRead, 16, port, value});
  return value;
}

}  // namespace sim
