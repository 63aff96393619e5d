// The simulated machine's I/O port bus: each device decodes one window of consecutive ports;
// every access costs virtual time and, when tracing is on, is recorded for tests. The windows are
// asked of the devices again whenever their decoding may have changed (remap()).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "sim/core/virtual_clock.h"

namespace sim {

// The ports a device decodes: `count` ports from `base`; none when `count` is 0.
struct PortWindow {
  uint16_t base = 0;
  uint16_t count = 0;
};

// A device on the bus. `port` is the full I/O address.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual PortWindow window() const = 0;
  virtual uint8_t read8(uint16_t port) = 0;
  virtual void write8(uint16_t port, uint8_t value) = 0;
  virtual uint16_t read16(uint16_t port) = 0;
  // An access that no device decoded: a device may note that it was meant for it.
  virtual void undecoded(uint16_t /*port*/) {}
};

struct PortAccess {
  enum class Dir : uint8_t { kRead, kWrite };
  Dir dir;
  uint8_t width;  // 8 or 16
  uint16_t port;
  uint16_t value;
  bool operator==(const PortAccess&) const = default;
};

class PortBus : public platform::PortIo {
 public:
  // What a read of a port that no device claims returns: the pulled-up, floating bus.
  static constexpr uint8_t kFloating8 = 0xFF;
  static constexpr uint16_t kFloating16 = 0xFFFF;

  explicit PortBus(VirtualClock& clock) : clock_(clock) {}

  void attach(PortDevice* device) {
    devices_.push_back(device);
    remap();
  }
  // A device's decoding may have changed (a configuration write): its window is asked again.
  void remap();

  void set_tracing(bool on) { tracing_ = on; }
  const std::vector<PortAccess>& trace() const { return trace_; }
  void clear_trace() { trace_.clear(); }
  uint64_t access_count() const { return accesses_; }

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  uint16_t in16(uint16_t port) override;

 private:
  struct Claim {
    uint16_t base;
    uint16_t count;
    PortDevice* device;
  };
  // Where windows overlap, the device attached first answers. The machine has a handful.
  PortDevice* claimant(uint16_t port) const {
    for (const Claim& claim : claims_) {
      if (static_cast<uint16_t>(port - claim.base) < claim.count) return claim.device;
    }
    return nullptr;
  }
  // One access, untraced: the device's answer (the floating bus where none claims the port) and
  // the access's time.
  uint8_t access_in8(uint16_t port) {
    PortDevice* device = claimant(port);
    uint8_t value = kFloating8;
    if (device != nullptr) {
      value = device->read8(port);
    } else {
      unclaimed(port);
    }
    account();
    return value;
  }
  void access_out8(uint16_t port, uint8_t value) {
    if (PortDevice* device = claimant(port)) {
      device->write8(port, value);
    } else {
      unclaimed(port);
    }
    account();
  }
  uint16_t access_in16(uint16_t port) {
    PortDevice* device = claimant(port);
    uint16_t value = kFloating16;
    if (device != nullptr) {
      value = device->read16(port);
    } else {
      unclaimed(port);
    }
    account();
    return value;
  }
  // Tells every device of an access that none decoded.
  [[gnu::cold]] void unclaimed(uint16_t port) {
    for (PortDevice* device : devices_) device->undecoded(port);
  }
  void account() {
    ++accesses_;
    clock_.advance_ns(VirtualClock::kPortAccessNs);
  }
  // The same accesses, recorded: kept apart so that an untraced access keeps nothing but the bus.
  [[gnu::noinline]] uint8_t traced_in8(uint16_t port);
  [[gnu::noinline]] void traced_out8(uint16_t port, uint8_t value);
  [[gnu::noinline]] uint16_t traced_in16(uint16_t port);

  VirtualClock& clock_;
  std::vector<PortDevice*> devices_;
  std::vector<Claim> claims_;  // the devices' windows, in the order they were attached
  bool tracing_ = false;
  std::vector<PortAccess> trace_;
  uint64_t accesses_ = 0;
};

}  // namespace sim
