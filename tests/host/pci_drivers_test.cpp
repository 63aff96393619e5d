// Which driver owns a PCI function, from a sysfs tree made for the test, and the guard that keeps
// configuration writes away from a function that a driver owns.
#include "host/pci_drivers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/guarded_pci_bios.h"
#include "tests/host/listed_pci.h"
#include "tests/support/test_backend.h"

namespace {

const host::PciFunction kNetworkCard{0x00, 0x03, 0, 0x8086, 0x100E};
const host::PciFunction kIdeFunction{0x00, 0x01, 1, 0x8086, 0x7010};
const host::PciFunction kFreeCard{0x02, 0x1F, 7, 0x8086, 0x0003};
const host::PciFunction kUnlisted{0x00, 0x09, 0, 0x1234, 0x5678};

// The members are built in the order declared, so dir_ exists before drivers_ takes its path. The
// tree is made only later, in SetUp, so drivers_ has to read it when it is asked, not when it is
// constructed.
class PciDriversTest : public testing::Test {
 protected:
  // An empty driver name stands for a function that is listed but that no driver has bound.
  void SetUp() override {
    test_pci::make_sysfs(
        dir_.path(),
        {{"0000:00:03.0", "e1000"}, {"0000:00:01.1", "ata_piix"}, {"0000:02:1f.7", ""}});
  }
  test_support::ScratchDir dir_;
  host::SysfsPciDrivers drivers_{(dir_.path() / "devices").string()};
};

TEST_F(PciDriversTest, NamesTheFunctionItsIdsAndItsDriver) {
  // An empty problem means that the function may be programmed; any other text is the whole
  // refusal, compared word for word.
  const struct {
    host::PciFunction function;
    std::string problem;
  } cases[] = {
      {kNetworkCard, "PCI function 00:03.0 (8086:100E) belongs to the driver e1000"},
      {kIdeFunction, "PCI function 00:01.1 (8086:7010) belongs to the driver ata_piix"},
      {kFreeCard, ""},
      // A function that sysfs does not show may have any owner.
      {kUnlisted, "cannot tell whether a driver owns PCI function 00:09.0 (1234:5678) (" +
                      (dir_.path() / "devices").string() +
                      "/0000:00:09.0: No such file or directory); qrxlog programs no function "
                      "whose owner sysfs does not show (mount /sys)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(host::function_name(c.function));
    EXPECT_EQ(drivers_.problem(c.function), c.problem);
  }
}

TEST_F(PciDriversTest, AWriteNeverReachesAFunctionThatADriverOwns) {
  test_pci::ListedPci bus({kNetworkCard, kIdeFunction, kFreeCard});
  std::vector<std::string> refusals;
  host::GuardedPciBios guarded(bus, drivers_,
                               [&](const std::string& problem) { refusals.push_back(problem); });
  for (const host::PciFunction& f : {kNetworkCard, kIdeFunction}) {
    SCOPED_TRACE(host::function_name(f));
    // Emptied for each function, so that the count below covers only this function's two attempts.
    refusals.clear();
    platform::PciAddress where;
    // The device ID comes before the vendor ID here, the reverse of their order in PciFunction.
    ASSERT_EQ(guarded.find_device(f.device_id, f.vendor_id, 0, &where), pci_code::kSuccess);
    // Every write is asked for again: a refusal that did not end the process stays a refusal.
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_NE(guarded.write_config_word(where, 0x10, 0x01E8), pci_code::kSuccess);
    }
    EXPECT_EQ(refusals, std::vector<std::string>(2, drivers_.problem(f)));
  }
  // Looks at the bus beneath the guard: a return code and a refusal alone would not prove that the
  // write was held back.
  EXPECT_TRUE(bus.writes.empty());

  platform::PciAddress card;
  ASSERT_EQ(guarded.find_device(kFreeCard.device_id, kFreeCard.vendor_id, 0, &card),
            pci_code::kSuccess);
  EXPECT_EQ(guarded.write_config_word(card, 0x10, 0x01E8), pci_code::kSuccess);
  EXPECT_EQ(guarded.write_config_word(card, 0x04, 0x0001), pci_code::kSuccess);
  EXPECT_EQ(bus.writes.size(), 2u);
  // These two are left over from kIdeFunction, the last function of the loop; the free card's
  // writes added none.
  EXPECT_EQ(refusals.size(), 2u) << "no refusal for the free card";
}

TEST_F(PciDriversTest, TheProgrammingProblemIsTheOneOfTheInstanceFound) {
  // It has kNetworkCard's address but kFreeCard's IDs. The driver is found by address, so e1000 is
  // named, while the IDs in the message are those of the function on the bus.
  const host::PciFunction second_card{0x00, 0x03, 0, 0x8086, 0x0003};
  test_pci::ListedPci bus({second_card, kFreeCard});
  EXPECT_EQ(host::programming_problem(bus, drivers_, 0x0003, 0x8086, 0),
            "PCI function 00:03.0 (8086:0003) belongs to the driver e1000");
  // Index 1 is kFreeCard at 02:1F.7, which no driver holds. An index past the last card also gives
  // no problem, so an empty answer does not prove that a card exists.
  EXPECT_EQ(host::programming_problem(bus, drivers_, 0x0003, 0x8086, 1), "");
  EXPECT_EQ(host::programming_problem(bus, drivers_, 0x0003, 0x8086, 2), "") << "no such card";
}

}  // namespace
