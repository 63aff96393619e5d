/*
 * Drives PortPermission with a fake kernel and fake port owners, both of which log what they are
 * asked, so that the tests can check the order and number of calls as well as the answer.
 * Permission is handled in blocks of eight ports: the owner is asked first, then ioperm, and iopl
 * only for ports that ioperm cannot reach. An opened block is remembered, a refused one is asked
 * for again. Each test builds its own fakes, and sets their errors before the first call.
 */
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
  // Returns the error number itself, 0 for success. Giving ports back always succeeds, and from
  // high_ports_from on high_ports_error takes the place of ioperm_error.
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
  // The default lies one past the last port, 0xFFFF, so ioperm_error decides for every port until
  // a test lowers it.
  unsigned high_ports_from = 0x10000;  // from here on ioperm answers high_ports_error
  int high_ports_error = 0;
  int iopl_error = 0;
};

using Calls = std::vector<std::string>;

// Owners that hold the blocks they are told to, and log each question.
class FakeOwners : public host::PortOwners {
 public:
  std::string problem(unsigned first, unsigned last) override {
    char range[32];
    std::snprintf(range, sizeof range, "0x%04X-0x%04X", first, last);
    asked.push_back(range);
    // Only the first port is compared, so owned_block must be the start of a block, a multiple of
    // 8.
    return first == owned_block ? std::string("ports ") + range + " belong to ata_piix" : "";
  }
  std::vector<std::string> asked;
  unsigned owned_block = 0x10000;  // none
};

TEST(PortPermission, EachBlockIsOpenedOnceOnItsFirstTouch) {
  FakeKernel kernel;
  FakeOwners owners;
  PortPermission permission(kernel, owners);
  EXPECT_TRUE(permission.ensure(0xE003, 1).granted());
  EXPECT_TRUE(permission.ensure(0xE007, 1).granted());  // same block
  EXPECT_TRUE(permission.ensure(0xE000, 2).granted());
  EXPECT_TRUE(permission.ensure(0xE008, 1).granted());  // the next block
  EXPECT_TRUE(permission.ensure(0xE003, 1).granted());
  EXPECT_EQ(kernel.calls, (Calls{"ioperm(0xE000,8,1)", "ioperm(0xE008,8,1)"}));
}

// The word at 0x1F7 also covers 0x1F8, which starts the next block, so one request needs two
// ioperm calls.
TEST(PortPermission, AWordAcrossTwoBlocksOpensBoth) {
  FakeKernel kernel;
  FakeOwners owners;
  PortPermission permission(kernel, owners);
  EXPECT_TRUE(permission.ensure(0x1F7, 2).granted());
  EXPECT_EQ(kernel.calls, (Calls{"ioperm(0x01F0,8,1)", "ioperm(0x01F8,8,1)"}));
}

TEST(PortPermission, TheLastPortsOfTheSpaceCanBeOpened) {
  FakeKernel kernel;
  FakeOwners owners;
  PortPermission permission(kernel, owners);
  EXPECT_TRUE(permission.ensure(0xFFFF, 1).granted());
  // The word ends exactly at 0xFFFF and stays within block 0xFFF8, already open. One port more
  // would be 0x10000, which does not fit in 16 bits.
  EXPECT_TRUE(permission.ensure(0xFFFE, 2).granted());
  EXPECT_EQ(kernel.calls, (Calls{"ioperm(0xFFF8,8,1)"}));
}

TEST(PortPermission, ARefusedBlockIsReportedAndAskedForAgainNextTime) {
  FakeKernel kernel;
  kernel.ioperm_error = EPERM;
  FakeOwners owners;
  PortPermission permission(kernel, owners);
  const PortGrant first = permission.ensure(0xD000, 1);
  EXPECT_FALSE(first.granted());
  EXPECT_EQ(first.error, EPERM);
  EXPECT_STREQ(first.call, "ioperm");
  // Another port of the same block: had the refusal been remembered as an open block, this would
  // be granted without a second ioperm.
  EXPECT_FALSE(permission.ensure(0xD001, 1).granted());
  EXPECT_EQ(kernel.calls, (Calls{"ioperm(0xD000,8,1)", "ioperm(0xD000,8,1)"}))
      << "a refusal is not mistaken for an open block, and iopl is not tried on EPERM";
}

TEST(PortPermission, ABlockADriverOwnsIsNeverAskedForAndItsOwnerIsNamed) {
  FakeKernel kernel;
  FakeOwners owners;
  owners.owned_block = 0x01F0;
  PortPermission permission(kernel, owners);
  const PortGrant grant = permission.ensure(0x01F7, 1);
  EXPECT_FALSE(grant.granted());
  EXPECT_EQ(grant.owned_by_another, "ports 0x01F0-0x01F7 belong to ata_piix");
  EXPECT_EQ(grant.error, 0) << "the kernel was not asked";
  EXPECT_FALSE(permission.ensure(0x01F0, 2).granted()) << "a refused block stays refused";
  EXPECT_EQ(kernel.calls, Calls{});
  // A word across the owned block and a free one: the free block opens, the owned one does not.
  EXPECT_FALSE(permission.ensure(0x01EF, 2).granted());
  EXPECT_EQ(kernel.calls, (Calls{"ioperm(0x01E8,8,1)"}));
  // An owned block is looked up again at each request, so a refusal is never cached; here three
  // requests make four questions, as the last one spans two blocks.
  EXPECT_EQ(owners.asked,
            (Calls{"0x01F0-0x01F7", "0x01F0-0x01F7", "0x01E8-0x01EF", "0x01F0-0x01F7"}));
}

TEST(PortPermission, OwnersAreAskedOnceForEachBlockEvenWhenIoplGaveEveryPort) {
  FakeKernel kernel;
  kernel.high_ports_from = 0x400;
  kernel.high_ports_error = EINVAL;
  FakeOwners owners;
  owners.owned_block = 0x03F8;
  PortPermission permission(kernel, owners);
  // ioperm answers EINVAL at 0xC000 and iopl then succeeds, which opens every port as far as the
  // kernel is concerned.
  ASSERT_TRUE(permission.ensure(0xC000, 1).granted());
  EXPECT_TRUE(permission.ensure(0xC001, 1).granted());
  EXPECT_FALSE(permission.ensure(0x03F8, 1).granted()) << "iopl opened the port, not the block";
  // 0xC001 brings no question, because its block was already cleared. 0x03F8 is in a new block, so
  // its owner is asked even though no kernel call is needed any more.
  EXPECT_EQ(owners.asked, (Calls{"0xC000-0xC007", "0x03F8-0x03FF"}));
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
    // Set one block below 0x400 so that the 0x3F8 row gets EINVAL as well. That row shows that the
    // port number, not the error alone, decides whether iopl is tried.
    kernel.high_ports_from = 0x3F8;  // as on a kernel whose ioperm stops at 0x3FF
    kernel.high_ports_error = EINVAL;
    kernel.iopl_error = c.iopl_error;
    FakeOwners owners;
    PortPermission permission(kernel, owners);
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
  FakeOwners owners;
  PortPermission permission(kernel, owners);
  ASSERT_TRUE(permission.ensure(0xC000, 1).granted());
  // A new block above the limit, then one below it: neither may bring another ioperm or iopl.
  EXPECT_TRUE(permission.ensure(0xC100, 2).granted());
  EXPECT_TRUE(permission.ensure(0x0080, 1).granted());
  EXPECT_EQ(kernel.calls, (Calls{"ioperm(0xC000,8,1)", "iopl(3)"}));
}

// The probe opens block 0x0080 and closes it again, and must not record it as open; otherwise the
// later ensure would skip ioperm and the access would fault.
TEST(PortPermission, TheStartUpProbeGivesItsBlockBack) {
  FakeKernel kernel;
  FakeOwners owners;
  PortPermission permission(kernel, owners);
  EXPECT_TRUE(permission.probe().granted());
  EXPECT_EQ(kernel.calls, (Calls{"ioperm(0x0080,8,1)", "ioperm(0x0080,8,0)"}));
  EXPECT_TRUE(permission.ensure(0x0080, 1).granted());
  EXPECT_EQ(kernel.calls.back(), "ioperm(0x0080,8,1)") << "the probe left nothing open";
}

// After a refusal there is nothing to give back, so the log holds the one opening call, and
// neither error leads to iopl.
TEST(PortPermission, TheStartUpProbeReportsTheKernelsRefusal) {
  for (const int error : {EPERM, ENOSYS}) {
    FakeKernel kernel;
    kernel.ioperm_error = error;
    FakeOwners owners;
    PortPermission permission(kernel, owners);
    const PortGrant grant = permission.probe();
    EXPECT_EQ(grant.error, error);
    EXPECT_STREQ(grant.call, "ioperm");
    EXPECT_EQ(kernel.calls, (Calls{"ioperm(0x0080,8,1)"}));
  }
}

}  // namespace
