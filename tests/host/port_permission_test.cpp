#include "host/port_permission.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using host::PortGrant;
using host::PortPermission;

// A kernel that logs each permission call and refuses as told.
class FakeKernel : public host::KernelPortCalls {
 public:
  int ioperm(unsigned from, unsigned count, bool on) override {
    char call[48];
    std::snprintf(call, sizeof call, "ioperm(0x%04X,%u,%d)", from, count, on ? 1 : 0);
    calls.push_back(call);
    if (!on) return 0;
    if (from >= high_ports_from) return high_ports_error;
    return ioperm_error;
  }
  int iopl(int level) override {
    calls.push_back("iopl(" + std::to_string(level) + ")");
    return iopl_error;
  }

  std::vector<std::string> calls;
  int ioperm_error = 0;
  unsigned high_ports_from = 0x10000;  // from here on ioperm answers high_ports_error
  int high_ports_error = 0;
  int iopl_error = 0;
};

using Calls = std::vector<std::string>;

TEST(PortPermission, EachBlockIsOpenedOnceOnItsFirstTouch) {
  FakeKernel kernel;
  PortPermission permission(kernel);
  EXPECT_TRUE(permission.ensure(0xE003, 1).granted());
  EXPECT_TRUE(permission.ensure(0xE007, 1).granted());  // same block
  EXPECT_TRUE(permission.ensure(0xE000, 2).granted());
  EXPECT_TRUE(permission.ensure(0xE008, 1).granted());  // the next block
  EXPECT_TRUE(permission.ensure(0xE003, 1).granted());
  EXPECT_EQ(kernel.calls, (Calls{"ioperm(0xE000,8,1)", "ioperm(0xE008,8,1)"}));
}

TEST(PortPermission, AWordAcrossTwoBlocksOpensBoth) {
  FakeKernel kernel;
  PortPermission permission(kernel);
  EXPECT_TRUE(permission.ensure(0x1F7, 2).granted());
  EXPECT_EQ(kernel.calls, (Calls{"ioperm(0x01F0,8,1)", "ioperm(0x01F8,8,1)"}));
}

TEST(PortPermission, TheLastPortsOfTheSpaceCanBeOpened) {
  FakeKernel kernel;
  PortPermission permission(kernel);
  EXPECT_TRUE(permission.ensure(0xFFFF, 1).granted());
  EXPECT_TRUE(permission.ensure(0xFFFE, 2).granted());
  EXPECT_EQ(kernel.calls, (Calls{"ioperm(0xFFF8,8,1)"}));
}

TEST(PortPermission, ARefusedBlockIsReportedAndAskedForAgainNextTime) {
  FakeKernel kernel;
  kernel.ioperm_error = EPERM;
  PortPermission permission(kernel);
  const PortGrant first = permission.ensure(0xD000, 1);
  EXPECT_FALSE(first.granted());
  EXPECT_EQ(first.error, EPERM);
  EXPECT_STREQ(first.call, "ioperm");
  EXPECT_FALSE(permission.ensure(0xD001, 1).granted());
  EXPECT_EQ(kernel.calls, (Calls{"ioperm(0xD000,8,1)", "ioperm(0xD000,8,1)"}))
      << "a refusal is not mistaken for an open block, and iopl is not tried on EPERM";
}

TEST(PortPermission, IoplOnlyWhereIopermCannotReachThePort) {
  struct Case {
    const char* name;
    uint16_t port;
    int iopl_error;
    int expected_error;
    const char* expected_call;
    Calls expected_calls;
  };
  const Case cases[] = {
      {"high port, iopl given", 0xE000, 0, 0, "", {"ioperm(0xE000,8,1)", "iopl(3)"}},
      {"high port, iopl refused", 0xE000, EPERM, EPERM, "iopl", {"ioperm(0xE000,8,1)", "iopl(3)"}},
      {"first port ioperm never reached", 0x400, 0, 0, "", {"ioperm(0x0400,8,1)", "iopl(3)"}},
      {"low port: ioperm's EINVAL stands", 0x3F8, 0, EINVAL, "ioperm", {"ioperm(0x03F8,8,1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKernel kernel;
    kernel.high_ports_from = 0x3F8;  // as on a kernel whose ioperm stops at 0x3FF
    kernel.high_ports_error = EINVAL;
    kernel.iopl_error = c.iopl_error;
    PortPermission permission(kernel);
    const PortGrant grant = permission.ensure(c.port, 1);
    EXPECT_EQ(grant.error, c.expected_error);
    EXPECT_STREQ(grant.call, c.expected_call);
    EXPECT_EQ(kernel.calls, c.expected_calls);
  }
}

TEST(PortPermission, AfterIoplEveryPortIsUsableWithoutFurtherCalls) {
  FakeKernel kernel;
  kernel.high_ports_from = 0x400;
  kernel.high_ports_error = EINVAL;
  PortPermission permission(kernel);
  ASSERT_TRUE(permission.ensure(0xC000, 1).granted());
  EXPECT_TRUE(permission.ensure(0xC100, 2).granted());
  EXPECT_TRUE(permission.ensure(0x0080, 1).granted());
  EXPECT_EQ(kernel.calls, (Calls{"ioperm(0xC000,8,1)", "iopl(3)"}));
}

TEST(PortPermission, TheStartUpProbeGivesItsBlockBack) {
  FakeKernel kernel;
  PortPermission permission(kernel);
  EXPECT_TRUE(permission.probe().granted());
  EXPECT_EQ(kernel.calls, (Calls{"ioperm(0x0080,8,1)", "ioperm(0x0080,8,0)"}));
  EXPECT_TRUE(permission.ensure(0x0080, 1).granted());
  EXPECT_EQ(kernel.calls.back(), "ioperm(0x0080,8,1)") << "the probe left nothing open";
}

TEST(PortPermission, TheStartUpProbeReportsTheKernelsRefusal) {
  for (const int error : {EPERM, ENOSYS}) {
    FakeKernel kernel;
    kernel.ioperm_error = error;
    PortPermission permission(kernel);
    const PortGrant grant = permission.probe();
    EXPECT_EQ(grant.error, error);
    EXPECT_STREQ(grant.call, "ioperm");
    EXPECT_EQ(kernel.calls, (Calls{"ioperm(0x0080,8,1)"}));
  }
}

}  // namespace
