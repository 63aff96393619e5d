/*
 * Checks that a port access without permission ends in the refusal handler, for byte reads, byte
 * writes and word reads. The kernel here refuses every request while no port has an owner, so the
 * refusal can only come from the kernel.
 */
#include "host/port_access.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class RefusingKernel : public host::KernelPortCalls {
 public:
  int ioperm(unsigned, unsigned, bool) override { return EPERM; }
  int iopl(int) override { return EPERM; }
};

class NoOwners : public host::PortOwners {
 public:
  std::string problem(unsigned, unsigned) override { return ""; }
};

constexpr int kDeniedStatus = 42;

// Must not return, since the access would follow. The status and the text on standard error are
// what EXPECT_EXIT matches in its child process.
[[noreturn]] void report_and_exit(uint16_t port, const host::PortGrant& refusal) {
  std::fprintf(stderr, "refused 0x%04X by %s\n", port, refusal.call);
  std::exit(kDeniedStatus);
}

// The access to a refused port would fault; the handler must end the process before it.
TEST(HostPortsDeathTest, ARefusedPortEndsTheProcessBeforeAnyAccess) {
  RefusingKernel kernel;
  NoOwners owners;
  host::PortPermission permission(kernel, owners);
  host::HostPorts ports(permission, report_and_exit);
  EXPECT_EXIT(ports.in8(0xE007), testing::ExitedWithCode(kDeniedStatus),
              "refused 0xE007 by ioperm");
  EXPECT_EXIT(ports.out8(0xE003, 0x10), testing::ExitedWithCode(kDeniedStatus), "refused 0xE003");
  EXPECT_EXIT(ports.in16(0xE000), testing::ExitedWithCode(kDeniedStatus), "refused 0xE000");
}

}  // namespace
