// PCI fixtures for the host's checks: a bus of listed functions whose configuration writes are
// kept, and a sysfs tree of function directories, some with a driver bound.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/host_constants.h"
#include "host/pci_enumeration.h"
#include "platform/backend.h"
#include "platform/services.h"

namespace test_pci {

struct Write {
  platform::PciAddress where;
  uint16_t reg;
  uint16_t value;
};

class ListedPci : public platform::PciBios {
 public:
  explicit ListedPci(std::vector<host::PciFunction> functions) : functions_(std::move(functions)) {
    host::sort_in_bios_order(functions_);
  }
  uint8_t find_device(uint16_t device_id, uint16_t vendor_id, uint16_t index,
                      platform::PciAddress* found) override {
    return host::find_instance(functions_, device_id, vendor_id, index, found);
  }
  uint8_t read_config_word(platform::PciAddress where, uint16_t reg, uint16_t* value) override {
    const host::PciFunction* f = at(where);
    if (f == nullptr) return pci_code::kDeviceNotFound;
    *value = reg == host::pci_config::kVendorId   ? f->vendor_id
             : reg == host::pci_config::kDeviceId ? f->device_id
                                                  : 0;
    return pci_code::kSuccess;
  }
  uint8_t write_config_word(platform::PciAddress where, uint16_t reg, uint16_t value) override {
    if (at(where) == nullptr) return pci_code::kDeviceNotFound;
    writes.push_back({where, reg, value});
    return pci_code::kSuccess;
  }

  std::vector<Write> writes;

 private:
  const host::PciFunction* at(platform::PciAddress where) const {
    for (const host::PciFunction& f : functions_) {
      const platform::PciAddress a = host::address_of(f);
      if (a.bus == where.bus && a.devfn == where.devfn) return &f;
    }
    return nullptr;
  }
  std::vector<host::PciFunction> functions_;
};

// Under `root`, a directory for each function as sysfs names it ("0000:00:03.0"), with a
// `driver` link to the named driver's directory where one is given.
inline void make_sysfs(const std::filesystem::path& root,
                       const std::map<std::string, std::string>& driver_of) {
  std::filesystem::create_directories(root / "devices");
  for (const auto& [function, driver] : driver_of) {
    std::filesystem::create_directories(root / "devices" / function);
    if (driver.empty()) continue;
    std::filesystem::create_directories(root / "drivers" / driver);
    std::filesystem::create_directory_symlink("../../drivers/" + driver,
                                              root / "devices" / function / "driver");
  }
}

}  // namespace test_pci
