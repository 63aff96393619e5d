/*
 * Keeps virtual time and supplies the calendar the program sees. Delays move the nanosecond
 * counter and, in real-time mode, sleep as well; the calendar comes from the host's clock or from
 * fixed parts and does not follow the counter.
 */
#include "sim/core/virtual_clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/interrupt.h"

namespace sim {

namespace {
constexpr std::chrono::milliseconds kRealtimeSlice{50};
}  // namespace

void VirtualClock::set_calendar(const platform::CalendarTime& fixed, FixedParts parts) {
  calendar_ = fixed;
  fixed_ = parts;
}

void VirtualClock::delay_ms(uint16_t ms) {
  // Virtual time takes the whole delay at once, even if an interrupt then cuts the sleep short.
  now_ns_ += uint64_t{ms} * kNsPerMs;
  if (!realtime_) return;
  // In slices, so that Ctrl+C does not wait for the end of a long delay.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!platform::interrupt_requested()) {
    const auto left = end - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    // A delay of 120 ms sleeps about 50, 50 and 20 ms, with the interrupt flag tested before each
    // slice.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, kRealtimeSlice));
  }
}

platform::CalendarTime VirtualClock::now() {
  if (fixed_.date && fixed_.time) return calendar_;
  // The host's time is the base, and a fixed date or time overwrites its own fields only.
  platform::CalendarTime c = host_calendar();
  if (fixed_.date) {
    c.year = calendar_.year;
    c.month = calendar_.month;
    c.day = calendar_.day;
  }
  if (fixed_.time) {
    c.hour = calendar_.hour;
    c.minute = calendar_.minute;
    c.second = calendar_.second;
    c.hundredths = calendar_.hundredths;
  }
  return c;
}

platform::CalendarTime VirtualClock::host_calendar() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  platform::CalendarTime c;
  // tm_year counts from 1900 and tm_mon from 0.
  c.year = static_cast<uint16_t>(local.tm_year + 1900);
  c.month = static_cast<uint8_t>(local.tm_mon + 1);
  c.day = static_cast<uint8_t>(local.tm_mday);
  c.hour = static_cast<uint8_t>(local.tm_hour);
  c.minute = static_cast<uint8_t>(local.tm_min);
  c.second = static_cast<uint8_t>(local.tm_sec);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  // The milliseconds within the second, cut to hundredths: 987 gives 98.
  c.hundredths = static_cast<uint8_t>(ms.count() % 1000 / 10);
  return c;
}

}  // namespace sim
