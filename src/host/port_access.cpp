#include "host/port_access.h"

#include <sys/io.h>

#include <cstdlib>

namespace host {

void HostPorts::make_usable(uint16_t port, unsigned width) {
  const PortGrant grant = permission_.ensure(port, width);
  if (grant.granted()) return;
  denied_(port, grant);
  std::abort();  // a handler that returned: the access must still not be made
}

uint8_t HostPorts::in8(uint16_t port) {
  make_usable(port, 1);
  return inb(port);
}

void HostPorts::out8(uint16_t port, uint8_t value) {
  make_usable(port, 1);
  outb(value, port);
}

uint16_t HostPorts::in16(uint16_t port) {
  make_usable(port, 2);
  return inw(port);
}

}  // namespace host
