// Read-only look-ups on this machine's own PCI bus. Nothing here writes a real device's
// configuration space: the only write goes to a pair of IDs that no device carries.
#include "host/libpci_bios.h"

extern "C" {
#include <pci/pci.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/services.h"

namespace {

constexpr uint16_t kNoSuchId = 0xFFFF;  // no vendor is ever given 0xFFFF

struct BusFunction {
  int bus, dev, func;
  uint16_t vendor, device;
};

// Handed to bios_.open in SetUp as the failure handler. It must not return to its caller, so after
// printing the message it aborts, which ends the whole test program and not just one test.
[[noreturn]] void libpci_failed(const std::string& message) {
  std::fprintf(stderr, "libpci: %s\n", message.c_str());
  std::abort();
}

// The functions of domain 0 as libpci itself lists them, put in bus, device, function order.
std::vector<BusFunction> domain0_functions() {
  // The order matters: pci_init chooses how the bus is reached, and only after it can pci_scan_bus
  // fill the access->devices list that the loop walks.
  pci_access* access = pci_alloc();
  pci_init(access);
  pci_scan_bus(access);
  std::vector<BusFunction> functions;
  for (pci_dev* d = access->devices; d != nullptr; d = d->next) {
    if (d->domain != 0) continue;
    // The IDs in a pci_dev are sure to be filled in only after this request, so it comes before
    // vendor_id and device_id are read.
    pci_fill_info(d, PCI_FILL_IDENT);
    functions.push_back({d->bus, d->dev, d->func, d->vendor_id, d->device_id});
  }
  // This frees the device list. The vector holds plain copies of the numbers, so it stays valid
  // afterwards.
  pci_cleanup(access);
  // The tests count instances of equal IDs in this order, so it decides which function is expected
  // at which index.
  std::sort(functions.begin(), functions.end(), [](const BusFunction& a, const BusFunction& b) {
    return std::tie(a.bus, a.dev, a.func) < std::tie(b.bus, b.dev, b.func);
  });
  return functions;
}

class LibpciBiosTest : public testing::Test {
 protected:
  // A skip here returns from SetUp and the test body does not run, so each test can rely on a
  // non-empty functions_. The directory is looked for first because libpci's default error handler
  // ends the process when it finds no way to reach a bus.
  void SetUp() override {
    if (!std::filesystem::exists("/sys/bus/pci/devices")) {
      GTEST_SKIP() << "this machine has no PCI bus (/sys/bus/pci/devices is missing)";
    }
    functions_ = domain0_functions();
    if (functions_.empty()) GTEST_SKIP() << "libpci finds no PCI function in domain 0";
    bios_.open(libpci_failed);
    platform::Backend backend;
    backend.pci = &bios_;
    platform::install_backend(backend);
  }

  std::vector<BusFunction> functions_;
  host::LibpciBios bios_;
};

TEST_F(LibpciBiosTest, EveryFunctionIsFoundAtItsInstanceIndexAndReadsBackItsIds) {
  std::map<std::pair<uint16_t, uint16_t>, uint16_t> instances_seen;
  for (const BusFunction& f : functions_) {
    // The map starts each new pair at 0 and the increment takes effect after the read: two
    // functions with IDs 8086:100E are looked up at indexes 0 and 1.
    const uint16_t index = instances_seen[{f.vendor, f.device}]++;
    SCOPED_TRACE(testing::Message() << std::hex << "bus " << f.bus << " dev " << f.dev << " fn "
                                    << f.func << " ids " << f.vendor << ":" << f.device);
    platform::PciAddress found;
    ASSERT_EQ(bios_.find_device(f.device, f.vendor, index, &found), pci_code::kSuccess);
    EXPECT_EQ(found.bus, f.bus);
    // The device number sits above three function bits: device 3, function 0 gives 0x18, and
    // device 0x1F, function 3 gives 0xFB.
    EXPECT_EQ(found.devfn, f.dev << 3 | f.func);

    // Cleared so that a value left by the previous function cannot pass for this read. Registers
    // 0x00 and 0x02 hold the vendor and device IDs.
    pci_last_word = 0;
    ASSERT_EQ(hw_pci_read_config_word(f.device, f.vendor, index, 0x00), pci_code::kSuccess);
    EXPECT_EQ(pci_last_word, f.vendor);
    ASSERT_EQ(hw_pci_read_config_word(f.device, f.vendor, index, 0x02), pci_code::kSuccess);
    EXPECT_EQ(pci_last_word, f.device);
  }
}

TEST_F(LibpciBiosTest, OnePastTheLastInstanceIsNotFound) {
  const BusFunction& first = functions_.front();
  const auto count = std::count_if(functions_.begin(), functions_.end(), [&](const auto& f) {
    return f.vendor == first.vendor && f.device == first.device;
  });
  // Indexes start at 0, so the count is itself the first index without a function: with two
  // matches, index 1 is found and index 2 is not.
  const uint16_t past_last = static_cast<uint16_t>(count);
  EXPECT_EQ(hw_pci_find_device(first.device, first.vendor, 0), pci_code::kSuccess);
  EXPECT_EQ(hw_pci_find_device(first.device, first.vendor, past_last - 1), pci_code::kSuccess);
  EXPECT_EQ(hw_pci_find_device(first.device, first.vendor, past_last), pci_code::kDeviceNotFound);
  pci_last_word = 0x5A5A;
  EXPECT_EQ(hw_pci_read_config_word(first.device, first.vendor, past_last, 0x00),
            pci_code::kDeviceNotFound);
  EXPECT_EQ(pci_last_word, 0x5A5A) << "no read is made for a device that is not found";
}

TEST_F(LibpciBiosTest, AnAbsentPairOfIdsGives0x86) {
  EXPECT_EQ(hw_pci_find_device(kNoSuchId, kNoSuchId, 0), pci_code::kDeviceNotFound);
  EXPECT_EQ(hw_pci_read_config_word(kNoSuchId, kNoSuchId, 0, 0x00), pci_code::kDeviceNotFound);
  EXPECT_EQ(hw_pci_write_config_word(kNoSuchId, kNoSuchId, 0, 0x04, 0x0000),
            pci_code::kDeviceNotFound);
}

TEST_F(LibpciBiosTest, OddOrOutOfSpaceRegistersGive0x87) {
  const BusFunction& first = functions_.front();
  // The first four are odd; 0x100 and 0xFFFE are even, so only the 256-byte limit can refuse them;
  // 0x101 breaks both rules. The function is present, so the look-up cannot be what fails.
  for (const uint16_t reg : {0x01, 0x03, 0x11, 0xFF, 0x100, 0x101, 0xFFFE}) {
    SCOPED_TRACE(testing::Message() << "register 0x" << std::hex << reg);
    pci_last_word = 0x5A5A;
    EXPECT_EQ(hw_pci_read_config_word(first.device, first.vendor, 0, reg), pci_code::kBadRegister);
    EXPECT_EQ(pci_last_word, 0x5A5A);
  }
}

}  // namespace
