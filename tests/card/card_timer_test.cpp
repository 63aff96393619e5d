// The card timer: the reading assembled from the four bytes, its frames at the ports, and the
// timed wait with its bound.
#include "card/card_timer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "card/card_constants.h"
#include "card/pci_setup.h"
#include "card/task_file.h"
#include "tests/card/card_bench.h"

namespace {

using namespace card_test;

// A bench after the bring-up's port set-up at the default base, with the board's count fixed.
struct TimerBench : CardBench {
  explicit TimerBench(const sim::BoardOptions& board, bool trace = true)
      : CardBench(options(board, trace), false) {
    machine->install();
    task_file_ports.base_port = kDefaultBase;
    card_configure();
    card_set_ports();
    machine->bus.clear_trace();
    holds_before = holds();
  }
  static sim::MachineOptions options(const sim::BoardOptions& board, bool trace) {
    sim::MachineOptions o;
    o.board = board;
    o.trace_ports = trace;
    return o;
  }
  size_t holds() {
    const auto& bytes = board().control_bytes();
    return std::count(bytes.begin(), bytes.end(), 0x59);
  }
  // How many readings were taken since the set-up: each one turns the hold on once.
  size_t readings() { return holds() - holds_before; }

  size_t holds_before = 0;
};

sim::BoardOptions stuck_at(uint32_t count, bool ack = false) {
  sim::BoardOptions b;
  b.timer_stuck = true;
  b.stuck_count = count;
  b.ack_stuck = ack;
  return b;
}

struct ReadingCase {
  const char* name;
  uint32_t count;
  bool ack;  // the acknowledge bit, in the low bits of the base+3 byte
  uint8_t base3, base6, base5, base4;
  uint16_t reading;
};
void PrintTo(const ReadingCase& c, std::ostream* out) {
  *out << c.name;
}

class CardTimerRead : public testing::TestWithParam<ReadingCase> {};

TEST_P(CardTimerRead, AssemblesTheCountFromTheFourBytes) {
  const ReadingCase& c = GetParam();
  TimerBench bench(stuck_at(c.count, c.ack));
  const uint16_t b = kDefaultBase;

  EXPECT_EQ(card_timer_read(), c.reading);

  // The hold on, the four reads in one selection, the hold off. The board shows its undriven
  // bits 3..1 of base+3 as ones.
  const Trace expected = [&] {
    Trace t = control_frame(b, {0x59});
    t.push_back(w(b + kDev, kSelect));
    t.push_back(r(b + 3, c.base3));
    t.push_back(r(b + 6, c.base6));
    t.push_back(r(b + 5, c.base5));
    t.push_back(r(b + 4, c.base4));
    t.push_back(w(b + kDev, kRelease));
    const Trace off = control_frame(b, {0x5F});
    t.insert(t.end(), off.begin(), off.end());
    return t;
  }();
  EXPECT_EQ(bench.machine->bus.trace(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CardTimerRead,
    testing::Values(ReadingCase{"AllZero", 0, false, 0x0E, 0x00, 0x00, 0x00, 0},
                    ReadingCase{"AllOnes", 0x0FFFFFFF, true, 0xFF, 0xFF, 0xFF, 0xFF, 50331},
                    ReadingCase{"Count127IsOneUnit", 0x7F, false, 0xFE, 0x07, 0x00, 0x00, 1},
                    ReadingCase{"Count124IsNone", 0x7C, false, 0xCE, 0x07, 0x00, 0x00, 0},
                    ReadingCase{"LowBitsOfBase3AreNotCounted", 0, true, 0x0F, 0x00, 0x00, 0x00, 0},
                    ReadingCase{"Base5Alone", 0x10000, false, 0x0E, 0x00, 0x10, 0x00, 524},
                    ReadingCase{"Base4Alone", 0x100000, false, 0x0E, 0x00, 0x00, 0x01, 8388},
                    // 8,192,125 counts: value 65,537,000, quotient 65,537, kept modulo 65,536.
                    ReadingCase{"ReadingWraps", 8192125, false, 0xDE, 0x07, 0xD0, 0x07, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CardTimerRestart, ClearsThenReleasesTheHold) {
  TimerBench bench({});
  card_timer_restart();
  Trace expected = control_frame(kDefaultBase, {0x51, 0x57});
  const Trace off = control_frame(kDefaultBase, {0x5F});
  expected.insert(expected.end(), off.begin(), off.end());
  EXPECT_EQ(bench.machine->bus.trace(), expected);
  EXPECT_FALSE(bench.board().timer_held());
}

struct WaitCase {
  const char* name;
  uint32_t count;
  uint16_t units;
  size_t readings;
};
void PrintTo(const WaitCase& c, std::ostream* out) {
  *out << c.name;
}

class CardTimerWaitStuck : public testing::TestWithParam<WaitCase> {};

TEST_P(CardTimerWaitStuck, EndsAtTheTargetOrAtTheBound) {
  const WaitCase& c = GetParam();
  TimerBench bench(stuck_at(c.count), false);
  card_timer_wait(c.units);
  EXPECT_EQ(bench.readings(), c.readings);
  EXPECT_FALSE(bench.board().selected());
  EXPECT_FALSE(bench.board().timer_held());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CardTimerWaitStuck,
    testing::Values(WaitCase{"ZeroUnitsTakeOneReading", 0, 0, 1},
                    WaitCase{"AllOnesMeetsItsLargestTarget", 0x0FFFFFFF, 50331, 1},
                    WaitCase{"OneUnitMetAtOnce", 0x7F, 1, 1},
                    // A timer that never moves: the first reading and the bound's worth after it.
                    WaitCase{"StuckBelowTheTarget", 0x7C, 1, 1 + kTimerStallReadings},
                    WaitCase{"StuckAtAllOnesBelowTheTarget", 0x0FFFFFFF, 50332,
                             1 + kTimerStallReadings}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CardTimerWait, OneUnitOfARunningTimerIsAMillisecond) {
  TimerBench bench({});
  const uint64_t start = bench.machine->clock.now_ns();
  card_timer_wait(1);
  const uint64_t waited = bench.machine->clock.now_ns() - start;
  // The count stands still while a reading holds it, about two thirds of each reading, so the
  // wait takes longer than the 1 ms that the count ran.
  EXPECT_GE(waited, 1'000'000u);
  EXPECT_LT(waited, 5'000'000u);
  EXPECT_GE(bench.board().count(), 125u);
  EXPECT_LT(bench.board().count(), 135u);
}

TEST(CardTimerWait, TwoUnitsTakeTwiceAsLong) {
  TimerBench bench({});
  uint64_t start = bench.machine->clock.now_ns();
  card_timer_wait(1);
  const uint64_t one = bench.machine->clock.now_ns() - start;
  start = bench.machine->clock.now_ns();
  card_timer_wait(2);
  const uint64_t two = bench.machine->clock.now_ns() - start;
  EXPECT_NEAR(static_cast<double>(two) / static_cast<double>(one), 2.0, 0.1);
}

}  // namespace
