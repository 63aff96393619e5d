// The card's I/O ports through the processor's IN and OUT instructions. Each call is exactly one
// access of its size, made when it is called; the kernel's permission for the port's block is
// asked for on its first touch.
#pragma once

#include <cstdint>

#include "host/port_permission.h"
#include "platform/backend.h"

namespace host {

class HostPorts : public platform::PortIo {
 public:
  // Called when the kernel refuses a block the run touches; it must end the process, since the
  // access itself would fault.
  using DeniedHandler = void (*)(uint16_t port, const PortGrant& refusal);

  HostPorts(PortPermission& permission, DeniedHandler denied)
      : permission_(permission), denied_(denied) {}

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  uint16_t in16(uint16_t port) override;

 private:
  void make_usable(uint16_t port, unsigned width);

  PortPermission& permission_;
  DeniedHandler denied_;
};

}  // namespace host
