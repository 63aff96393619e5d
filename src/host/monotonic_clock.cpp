/*
 * Turns a millisecond delay into an absolute deadline on the monotonic clock and sleeps until
 * then, and converts the wall clock's local time into the services' calendar record. The two use
 * different clocks, so setting the system date neither stretches nor shortens a delay.
 */
#include "host/monotonic_clock.h"

#include <cerrno>

#include "platform/interrupt.h"

namespace host {

namespace {
constexpr long kNanosPerSecond = 1'000'000'000;
constexpr long kNanosPerMilli = 1'000'000;
constexpr long kNanosPerHundredth = 10'000'000;
constexpr unsigned kMillisPerSecond = 1000;
constexpr int kTmYearBase = 1900;
}  // namespace

timespec deadline_after(timespec start, uint16_t ms) {
  timespec deadline = start;
  deadline.tv_sec += ms / kMillisPerSecond;
  deadline.tv_nsec += static_cast<long>(ms % kMillisPerSecond) * kNanosPerMilli;
  // One carry is enough, since at most 999 ms is added to less than a second: 0.7 s plus 1500 ms
  // gives 1 s and 1,200,000,000 ns, which becomes 2 s and 200,000,000 ns.
  if (deadline.tv_nsec >= kNanosPerSecond) {
    deadline.tv_nsec -= kNanosPerSecond;
    ++deadline.tv_sec;
  }
  return deadline;
}

// Ctrl+C cuts the delay short: the signal wakes the sleep, and the run ends at the next service.
void MonotonicClock::delay_ms(uint16_t ms) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const timespec deadline = deadline_after(start, ms);
  // The deadline is absolute, so sleeping again after an unrelated signal adds no time.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR &&
         !platform::interrupt_requested()) {
  }
}

platform::CalendarTime calendar_from(const tm& local, long nanoseconds) {
  platform::CalendarTime time;
  time.year = static_cast<uint16_t>(local.tm_year + kTmYearBase);
  time.month = static_cast<uint8_t>(local.tm_mon + 1);
  time.day = static_cast<uint8_t>(local.tm_mday);
  time.hour = static_cast<uint8_t>(local.tm_hour);
  time.minute = static_cast<uint8_t>(local.tm_min);
  time.second = static_cast<uint8_t>(local.tm_sec);
  // Rounds down: 987,654,321 ns gives 98.
  time.hundredths = static_cast<uint8_t>(nanoseconds / kNanosPerHundredth);
  return time;
}

platform::CalendarTime MonotonicClock::now() {
  timespec wall;
  clock_gettime(CLOCK_REALTIME, &wall);
  tm local;
  localtime_r(&wall.tv_sec, &local);
  return calendar_from(local, wall.tv_nsec);
}

}  // namespace host
