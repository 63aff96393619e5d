// Getting the kernel's permission for I/O ports, kept apart from the port accesses themselves.
// The process asks for the least that works: each 8-port block on its first touch through
// ioperm, and iopl(3) only for a port that ioperm cannot reach on this kernel. A block that
// belongs to a driver is never opened, whatever permission the kernel would give.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "host/host_constants.h"
#include "host/port_owners.h"

namespace host {

// The kernel's two permission calls; each returns 0 or the errno of its refusal.
class KernelPortCalls {
 public:
  virtual ~KernelPortCalls() = default;
  virtual int ioperm(unsigned from, unsigned count, bool on) = 0;
  virtual int iopl(int level) = 0;
};

// The real calls of <sys/io.h>.
KernelPortCalls& linux_port_calls();

// The outcome of a permission request: granted, refused by the kernel (the errno and the call),
// or not asked for, since the ports are another's (the line that says whose).
struct PortGrant {
  int error = 0;
  const char* call = "";
  std::string owned_by_another;
  bool granted() const { return error == 0 && owned_by_another.empty(); }
};

class PortPermission {
 public:
  PortPermission(KernelPortCalls& kernel, PortOwners& owners) : kernel_(kernel), owners_(owners) {}

  // The start-up check: whether this process can be given port access at all. Asks for one
  // block and gives it back; the blocks the run uses are opened later, on their first touch.
  PortGrant probe();

  // Makes ports [port, port + width) usable, opening each block not yet open once its owners
  // allow it.
  PortGrant ensure(uint16_t port, unsigned width);

 private:
  PortGrant open_block(unsigned block);

  PortGrant ask_kernel(unsigned first);

  KernelPortCalls& kernel_;
  PortOwners& owners_;
  std::bitset<port_permission::kPortCount / port_permission::kBlockPorts> open_blocks_;
  bool all_ports_open_ = false;  // iopl has given every port
};

}  // namespace host
