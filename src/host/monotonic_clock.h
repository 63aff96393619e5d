// The millisecond delay on the monotonic clock, and the local date and time.
#pragma once

#include <time.h>

#include <cstdint>

#include "platform/backend.h"

namespace host {

class MonotonicClock : public platform::Clock {
 public:
  // Sleeps until the monotonic clock has passed the deadline; a signal does not shorten it.
  void delay_ms(uint16_t ms) override;
  platform::CalendarTime now() override;
};

// `start` moved on by `ms` milliseconds.
timespec deadline_after(timespec start, uint16_t ms);

// A broken-down local time and the nanoseconds of its second as the services' calendar record.
platform::CalendarTime calendar_from(const tm& local, long nanoseconds);

}  // namespace host
