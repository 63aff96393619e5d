// The simulated machine's I/O port bus: devices claim ports by address decoding; every access
// costs virtual time and, when tracing is on, is recorded for tests. Which device claims which
// port is kept in a map, made anew after a device's decoding may have changed (remap()).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "sim/virtual_clock.h"

namespace sim {

// A device on the bus. `port` is the full I/O address.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual bool decodes(uint16_t port) const = 0;
  virtual uint8_t read8(uint16_t port) = 0;
  virtual void write8(uint16_t port, uint8_t value) = 0;
  virtual uint16_t read16(uint16_t port) = 0;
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
  // A device's decoding may have changed (a configuration write): the map is made anew before the
  // next access.
  void remap() { map_valid_ = false; }

  void set_tracing(bool on) { tracing_ = on; }
  const std::vector<PortAccess>& trace() const { return trace_; }
  void clear_trace() { trace_.clear(); }
  uint64_t access_count() const { return accesses_; }

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  uint16_t in16(uint16_t port) override;

 private:
  PortDevice* claimant(uint16_t port) {
    if (!map_valid_) [[unlikely]]
      build_map();
    const uint8_t owner = owner_[port];
    return owner == 0 ? nullptr : devices_[owner - 1];
  }
  // Rare (after configuration writes): kept out of the accesses themselves.
  [[gnu::cold, gnu::noinline]] void build_map();
  void account(PortAccess::Dir dir, uint8_t width, uint16_t port, uint16_t value);

  VirtualClock& clock_;
  std::vector<PortDevice*> devices_;
  // Per port: 0 when no device claims it, else 1 + the index of the first device that does.
  static constexpr size_t kPorts = 0x10000;
  std::array<uint8_t, kPorts> owner_{};
  bool map_valid_ = false;
  bool tracing_ = false;
  std::vector<PortAccess> trace_;
  uint64_t accesses_ = 0;
};

}  // namespace sim
