// ata_probe: the drive layer's steps (drive_probe.h) on a real PC, over the Linux backend's
// ports and clock, against the task file at a given base; no board, no PCI. Test-only: run it
// in the QEMU PC, never on a build host (a port access without permission kills the process).
//
//   ata_probe [BASE]     BASE in hex, default the card's 01E8; the report goes to stdout
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host_constants.h"
#include "host/linux_backend.h"
#include "host/monotonic_clock.h"
#include "host/port_access.h"
#include "host/port_owners.h"
#include "host/port_permission.h"
#include "tests/pc/drive_probe.h"
#include "tests/pc/pc_drive.h"

namespace {

// The kernel's refusal, or the driver that owns the ports, as qrxlog tells them apart.
[[noreturn]] void refused(uint16_t port, const host::PortGrant& refusal) {
  const std::string why = refusal.owned_by_another.empty()
                              ? host::no_port_access_line(refusal, true)
                              : refusal.owned_by_another;
  std::fprintf(stderr, "ata_probe: port 0x%04X: %s\n", port, why.c_str());
  std::exit(host::port_refusal_status(refusal));
}

}  // namespace

int main(int argc, char** argv) {
  const uint16_t base = argc > 1 ? static_cast<uint16_t>(std::strtoul(argv[1], nullptr, 16))
                                 : pc_drive::kTaskFileBase;
  host::IoportsFile owners(host::kIoportsPath);
  host::PortPermission permission(host::linux_port_calls(), owners);
  const host::PortGrant grant = permission.probe();
  if (!grant.granted()) refused(host::port_permission::kProbePort, grant);
  host::HostPorts ports(permission, refused);
  host::MonotonicClock clock;
  std::fputs(pc_probe::run_drive_probe(ports, clock, base).c_str(), stdout);
  return 0;
}
