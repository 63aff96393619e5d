#include "host/pci_enumeration.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/services.h"

namespace {

using host::PciFunction;

constexpr uint16_t kCardVendor = 0x10EE;
constexpr uint16_t kCardDevice = 0x0050;

// A machine's functions as the kernel lists them, not in the BIOS's order: three cards, a
// function with the IDs swapped, and look-alikes that share only one ID.
std::vector<PciFunction> fake_machine() {
  return {
      {2, 0, 0, kCardVendor, kCardDevice},  // third card: highest bus
      {0, 0, 0, 0x8086, 0x1237},            // host bridge
      {0, 9, 0, kCardVendor, 0x0051},       // same vendor, other device
      {0, 9, 1, kCardVendor, kCardDevice},  // second card: function 1 of device 9
      {0, 5, 0, kCardDevice, kCardVendor},  // the IDs the other way round
      {1, 31, 7, 0x1234, kCardDevice},      // same device ID, other vendor
      {0, 4, 3, kCardVendor, kCardDevice},  // first card
      {0, 31, 7, 0x8086, 0x7000},
  };
}

TEST(PciEnumeration, BiosOrderIsBusThenDeviceThenFunction) {
  std::vector<PciFunction> functions = fake_machine();
  host::sort_in_bios_order(functions);
  std::vector<std::vector<int>> order;
  for (const PciFunction& f : functions) order.push_back({f.bus, f.device, f.function});
  EXPECT_EQ(order, (std::vector<std::vector<int>>{{0, 0, 0},
                                                  {0, 4, 3},
                                                  {0, 5, 0},
                                                  {0, 9, 0},
                                                  {0, 9, 1},
                                                  {0, 31, 7},
                                                  {1, 31, 7},
                                                  {2, 0, 0}}));
}

TEST(PciEnumeration, InstancesAreCountedOverFunctionsCarryingBothIds) {
  std::vector<PciFunction> functions = fake_machine();
  host::sort_in_bios_order(functions);
  struct Case {
    uint16_t device_id;
    uint16_t vendor_id;
    uint16_t index;
    uint8_t code;
    uint8_t bus;
    uint8_t devfn;
  };
  const Case cases[] = {
      {kCardDevice, kCardVendor, 0, pci_code::kSuccess, 0, 4 << 3 | 3},
      {kCardDevice, kCardVendor, 1, pci_code::kSuccess, 0, 9 << 3 | 1},
      {kCardDevice, kCardVendor, 2, pci_code::kSuccess, 2, 0},
      {kCardDevice, kCardVendor, 3, pci_code::kDeviceNotFound, 0, 0},  // one past the last
      {kCardDevice, kCardVendor, 0xFFFF, pci_code::kDeviceNotFound, 0, 0},
      {kCardVendor, kCardDevice, 0, pci_code::kSuccess, 0, 5 << 3},  // the swapped pair itself
      {kCardVendor, kCardDevice, 1, pci_code::kDeviceNotFound, 0, 0},
      {0x0051, kCardVendor, 0, pci_code::kSuccess, 0, 9 << 3},
      {kCardDevice, 0x1234, 0, pci_code::kSuccess, 1, 31 << 3 | 7},
      {0xFFFF, 0xFFFF, 0, pci_code::kDeviceNotFound, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "device " << c.device_id << " vendor "
                                    << c.vendor_id << " index " << c.index);
    platform::PciAddress found{0xAA, 0xBB};
    EXPECT_EQ(host::find_instance(functions, c.device_id, c.vendor_id, c.index, &found), c.code);
    if (c.code == pci_code::kSuccess) {
      EXPECT_EQ(found.bus, c.bus);
      EXPECT_EQ(found.devfn, c.devfn);
    }
  }
}

TEST(PciEnumeration, AnEmptyBusHoldsNoDevice) {
  platform::PciAddress found;
  EXPECT_EQ(host::find_instance({}, kCardDevice, kCardVendor, 0, &found),
            pci_code::kDeviceNotFound);
}

}  // namespace
