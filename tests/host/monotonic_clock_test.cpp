/*
 * Checks the clock's arithmetic on fixed values and its real delay under a stream of signals.
 * Deadlines and calendar records come from functions that take the time as an argument, so those
 * tests don't depend on the current time.
 */
#include "host/monotonic_clock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>

namespace {

TEST(MonotonicClock, DeadlinesCarryIntoSecondsOverTheWholeCountRange) {
  struct Case {
    timespec start;
    uint16_t ms;
    timespec deadline;
  };
  // In the last row 65'535 ms is 65 s and 535 ms; with the 500 ms of the start that makes 66 s and
  // 35 ms. The third row lands exactly on a full second, so the nanoseconds must become 0 and not
  // stay at 1'000'000'000.
  const Case cases[] = {
      {{5, 0}, 0, {5, 0}},
      {{5, 0}, 1, {5, 1'000'000}},
      {{10, 999'000'000}, 1, {11, 0}},
      {{0, 999'999'999}, 999, {1, 998'999'999}},
      {{7, 0}, 41'000, {48, 0}},                     // above 32767: not taken as negative
      {{0, 500'000'000}, 65'535, {66, 35'000'000}},  // the largest count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.start.tv_sec << "s " << c.start.tv_nsec << "ns + " << c.ms << "ms");
    const timespec d = host::deadline_after(c.start, c.ms);
    EXPECT_EQ(d.tv_sec, c.deadline.tv_sec);
    EXPECT_EQ(d.tv_nsec, c.deadline.tv_nsec);
  }
}

// Does nothing, but has to be installed: the default action of SIGALRM ends the process.
void ignore_alarm(int) {}

// A signal that arrives during the delay wakes the sleep early; the delay must sleep on.
TEST(MonotonicClock, ADelayIsNeverShorterThanAskedEvenWhenSignalsArrive) {
  struct sigaction action = {};
  action.sa_handler = ignore_alarm;  // no SA_RESTART: sleeps return early with EINTR
  struct sigaction previous;
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  // First expiry and interval are both 5000 microseconds, so about a dozen alarms fall within the
  // 60 ms delay.
  const itimerval every_5ms = {{0, 5000}, {0, 5000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every_5ms, nullptr), 0);

  host::MonotonicClock clock;
  constexpr uint16_t kDelayMs = 60;
  const auto start = std::chrono::steady_clock::now();
  clock.delay_ms(kDelayMs);
  const auto slept = std::chrono::steady_clock::now() - start;

  // A zero timer value disarms it. This comes before the old handler is restored, or a late alarm
  // could meet the default action.
  const itimerval off = {};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_GE(slept, std::chrono::milliseconds(kDelayMs));
}

TEST(MonotonicClock, LocalTimeBecomesTheCalendarRecord) {
  tm local = {};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;  // December
  local.tm_mday = 31;
  local.tm_hour = 23;
  local.tm_min = 59;
  local.tm_sec = 58;
  struct Case {
    long nanoseconds;
    uint8_t hundredths;
  };
  // Hundredths are cut off, not rounded: 9'999'999 ns is still 0, and 999'999'999 ns gives 99,
  // where rounding would reach 100.
  for (const Case c :
       {Case{0, 0}, Case{9'999'999, 0}, Case{10'000'000, 1}, Case{999'999'999, 99}}) {
    const platform::CalendarTime t = host::calendar_from(local, c.nanoseconds);
    EXPECT_EQ(t.year, 2026);
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.day, 31);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 58);
    EXPECT_EQ(t.hundredths, c.hundredths) << c.nanoseconds << " ns";
  }
}

}  // namespace
