// Time on the simulated machine. Virtual by default: every delay and every port access moves it
// on, and nothing sleeps, so a run is fast and repeatable. In real-time mode delays also sleep.
#pragma once

#include <cstdint>

#include "platform/backend.h"

namespace sim {

// Which parts of the calendar a fixed one replaces; the others follow the host's clock.
struct FixedParts {
  bool date = true;  // year, month, day
  bool time = true;  // hour, minute, second and hundredths
};

class VirtualClock : public platform::Clock {
 public:
  static constexpr uint64_t kNsPerUs = 1000;
  static constexpr uint64_t kNsPerMs = 1'000'000;
  // What one port access costs on the card's PC: about a microsecond on the ISA-speed bus.
  static constexpr uint64_t kPortAccessNs = kNsPerUs;

  uint64_t now_ns() const { return now_ns_; }
  void advance_ns(uint64_t ns) { now_ns_ += ns; }

  void set_realtime(bool on) { realtime_ = on; }
  // The calendar time the program sees; by default the host's.
  void set_calendar(const platform::CalendarTime& fixed, FixedParts parts = {});

  void delay_ms(uint16_t ms) override;
  platform::CalendarTime now() override;

 private:
  static platform::CalendarTime host_calendar();  // the host's local time
  uint64_t now_ns_ = 0;
  bool realtime_ = false;
  FixedParts fixed_{false, false};
  platform::CalendarTime calendar_;
};

}  // namespace sim
