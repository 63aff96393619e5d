/*
 * Obtains permission for I/O ports block by block and remembers which blocks are open. ensure()
 * sends each block of an access that is not yet open to open_block(), which asks the owners first
 * and the kernel second. probe() stands apart: it tests whether the kernel grants ports at all and
 * records nothing.
 */
#include "host/port_permission.h"

#include <sys/io.h>

#include <cerrno>

namespace host {

namespace {

class LinuxPortCalls : public KernelPortCalls {
 public:
  // Returns the errno value itself, which the callers compare and pass on in a PortGrant.
  int ioperm(unsigned from, unsigned count, bool on) override {
    return ::ioperm(from, count, on ? 1 : 0) == 0 ? 0 : errno;
  }
  int iopl(int level) override { return ::iopl(level) == 0 ? 0 : errno; }
};

}  // namespace

KernelPortCalls& linux_port_calls() {
  static LinuxPortCalls calls;
  return calls;
}

PortGrant PortPermission::probe() {
  using namespace port_permission;
  const unsigned first = kProbePort - kProbePort % kBlockPorts;
  const int error = kernel_.ioperm(first, kBlockPorts, true);
  if (error != 0) return PortGrant{error, "ioperm", {}};
  kernel_.ioperm(first, kBlockPorts, false);
  return PortGrant{};
}

PortGrant PortPermission::ensure(uint16_t port, unsigned width) {
  using namespace port_permission;
  const unsigned last = port + width - 1;
  // A 16-bit access at port 0x0307 ends at 0x0308, so it needs blocks 0x60 and 0x61.
  for (unsigned block = port / kBlockPorts; block <= last / kBlockPorts; ++block) {
    if (block >= open_blocks_.size() || open_blocks_.test(block)) continue;
    const PortGrant grant = open_block(block);
    if (!grant.granted()) return grant;
  }
  return PortGrant{};
}

PortGrant PortPermission::open_block(unsigned block) {
  using namespace port_permission;
  const unsigned first = block * kBlockPorts;
  PortGrant grant;
  // Asked even when iopl has opened every port, since the kernel would then stop no access to a
  // port that a driver owns.
  grant.owned_by_another = owners_.problem(first, first + kBlockPorts - 1);
  if (!grant.granted()) return grant;
  if (!all_ports_open_) grant = ask_kernel(first);
  // A refused block stays unmarked, so the next ensure() checks it again.
  if (grant.granted()) open_blocks_.set(block);
  return grant;
}

PortGrant PortPermission::ask_kernel(unsigned first) {
  using namespace port_permission;
  const int error = kernel_.ioperm(first, kBlockPorts, true);
  if (error == 0) return PortGrant{};
  // An older kernel's ioperm cannot reach this high a port: that is iopl's case, and only that.
  if (error != EINVAL || first < kLegacyIopermLimit) return PortGrant{error, "ioperm", {}};
  const int iopl_error = kernel_.iopl(kIoplAllPorts);
  if (iopl_error != 0) return PortGrant{iopl_error, "iopl", {}};
  all_ports_open_ = true;
  return PortGrant{};
}

}  // namespace host
