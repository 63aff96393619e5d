/*
 * Routes each port access to the first attached device that decodes the port, through a table of
 * all 65536 ports rebuilt on demand, then counts, times and, if asked, records it.
 */
#include "sim/port_bus.h"

namespace sim {

void PortBus::build_map() {
  for (size_t port = 0; port < kPorts; ++port) {
    owner_[port] = 0;
    for (size_t k = 0; k < devices_.size(); ++k) {
      if (devices_[k]->decodes(static_cast<uint16_t>(port))) {
        // Stored one higher, since 0 means unclaimed; a byte has room for 255 devices.
        owner_[port] = static_cast<uint8_t>(k + 1);
        break;
      }
    }
  }
  map_valid_ = true;
}

void PortBus::account(PortAccess::Dir dir, uint8_t width, uint16_t port, uint16_t value) {
  ++accesses_;
  clock_.advance_ns(VirtualClock::kPortAccessNs);
  if (tracing_) trace_.push_back(PortAccess{dir, width, port, value});
}

uint8_t PortBus::in8(uint16_t port) {
  PortDevice* device = claimant(port);
  const uint8_t value = device != nullptr ? device->read8(port) : kFloating8;
  account(PortAccess::Dir::kRead, 8, port, value);
  return value;
}

void PortBus::out8(uint16_t port, uint8_t value) {
  // The device acts first, so it sees the clock before this access is charged.
  if (PortDevice* device = claimant(port)) device->write8(port, value);
  account(PortAccess::Dir::kWrite, 8, port, value);
}

uint16_t PortBus::in16(uint16_t port) {
  PortDevice* device = claimant(port);
  const uint16_t value = device != nullptr ? device->read16(port) : kFloating16;
  account(PortAccess::Dir::kRead, 16, port, value);
  return value;
}

}  // namespace sim
