// The simulated PCI bus and the PCI BIOS that enumerates it: functions sit in slots of bus 0 and
// are found by (device ID, vendor ID, index) in slot order.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/backend.h"

namespace sim {

// One PCI function's configuration space, word by word.
class PciFunction {
 public:
  virtual ~PciFunction() = default;
  virtual uint16_t vendor_id() const = 0;
  virtual uint16_t device_id() const = 0;
  // False when the function has no such register.
  virtual bool read_config(uint16_t reg, uint16_t* value) = 0;
  virtual bool write_config(uint16_t reg, uint16_t value) = 0;
};

class PciBus : public platform::PciBios {
 public:
  // The standard header's 64 bytes; the BIOS refuses odd or larger register numbers.
  static constexpr uint16_t kConfigHeaderBytes = 0x40;

  void attach(PciFunction* function) { slots_.push_back(function); }
  // Called after every configuration write a function took: its decoding may have changed.
  void on_config_write(std::function<void()> listener) { config_written_ = std::move(listener); }

  uint8_t find_device(uint16_t device_id, uint16_t vendor_id, uint16_t index,
                      platform::PciAddress* found) override;
  uint8_t read_config_word(platform::PciAddress where, uint16_t reg, uint16_t* value) override;
  uint8_t write_config_word(platform::PciAddress where, uint16_t reg, uint16_t value) override;

 private:
  PciFunction* at(platform::PciAddress where) const;
  std::vector<PciFunction*> slots_;  // slot k is bus 0, device k, function 0
  std::function<void()> config_written_;
};

}  // namespace sim
