// The controller primitives: their select/release frames, the bytes in them, and the line
// initialisation sequence.
#include "card/pcb_control.h"

#include <gtest/gtest.h>

#include <functional>

#include "card/task_file.h"
#include "tests/card/card_bench.h"

namespace {

using namespace card_test;

TEST(PcbResetLines, IsExactlyTheThirtySixWritesAndTheSettlingDelay) {
  CardBench bench;
  bench.use_card_at_power_on();
  const uint16_t base = bench.card().task_file_base();

  pcb_reset_lines();

  Trace expected{w(base + kLineInit, 0x80)};
  // Each inner list is one select/release frame, so the pairs 0x00, 0x06 and 0x51, 0x57 must go
  // out under a single selection. Order matters to the comparison: 0x59 comes before the 0x51,
  // 0x57 pair, and 0x5F after it.
  const std::vector<std::vector<uint16_t>> frames = {{0x18}, {0x00, 0x06}, {0x09},       {0x1F},
                                                     {0x46}, {0x59},       {0x51, 0x57}, {0x5F},
                                                     {0x59}, {0x87},       {0x9F}};
  for (const auto& bytes : frames) {
    const Trace frame = control_frame(base, bytes);
    expected.insert(expected.end(), frame.begin(), frame.end());
  }
  EXPECT_EQ(bench.machine->bus.trace(), expected);
  // One line-initialisation write, 13 control bytes and a select and a release for each of the 11
  // frames: 1 + 13 + 22 = 36. This checks the expected list itself.
  EXPECT_EQ(expected.size(), 36u);
  // The same 200 ms that pcb_ctl_81 is expected to take in the cases below, whose 0x87 is among
  // these bytes.
  EXPECT_EQ(bench.delay_ms(), 200u);
  // The board took the thirteen control bytes and was left with its timer held.
  EXPECT_EQ(bench.board().control_bytes(),
            (std::vector<uint8_t>{0x18, 0x00, 0x06, 0x09, 0x1F, 0x46, 0x59, 0x51, 0x57, 0x5F, 0x59,
                                  0x87, 0x9F}));
  // 0x5F let the timer go, but the second 0x59 holds it again, and nothing later releases it.
  EXPECT_TRUE(bench.board().timer_held());
  EXPECT_FALSE(bench.board().selected());
}

struct PrimitiveCase {
  const char* name;
  // A callable with its arguments already bound, so that primitives with none, one or two
  // parameters fit in one table.
  std::function<void()> call;
  std::vector<uint16_t> bytes;
  uint64_t delay_ms;
};
void PrintTo(const PrimitiveCase& c, std::ostream* out) {
  *out << c.name;
}

class ControlWrite : public testing::TestWithParam<PrimitiveCase> {};

TEST_P(ControlWrite, WritesItsBytesInOneFrame) {
  const PrimitiveCase& c = GetParam();
  CardBench bench;
  bench.use_card_at_power_on();
  c.call();
  // The whole trace is compared, so a two-byte primitive that released the board between its bytes
  // would fail, as would an extra port access.
  EXPECT_EQ(bench.machine->bus.trace(), control_frame(bench.card().task_file_base(), c.bytes));
  EXPECT_EQ(bench.delay_ms(), c.delay_ms);
}

// Only the value 1 turns a flag on; 2, 3 and 0xFFFF act as 0. The byte sent for on is not
// uniformly the higher one: pcb_ctl_99(1) sends 0x9F, yet pcb_ctl_19(1) sends 0x19. For pcb_ctl_40
// the level counts only when the first argument is 1; otherwise 0x46 goes out alone.
const PrimitiveCase kPrimitiveCases[] = {
    {"Ctl99On", [] { pcb_ctl_99(1); }, {0x9F}, 0},
    {"Ctl99Off", [] { pcb_ctl_99(0); }, {0x99}, 0},
    {"Ctl99TwoIsOff", [] { pcb_ctl_99(2); }, {0x99}, 0},
    {"Ctl99MinusOneIsOff", [] { pcb_ctl_99(0xFFFF); }, {0x99}, 0},
    {"Ctl81On", [] { pcb_ctl_81(1); }, {0x87}, 200},
    {"Ctl81Off", [] { pcb_ctl_81(0); }, {0x81}, 200},
    {"TimerHoldOn", [] { pcb_timer_hold(1); }, {0x59}, 0},
    {"TimerHoldOff", [] { pcb_timer_hold(0); }, {0x5F}, 0},
    {"TimerHoldThreeIsOff", [] { pcb_timer_hold(3); }, {0x5F}, 0},
    {"TimerClear", [] { pcb_timer_clear(); }, {0x51, 0x57}, 0},
    {"Ctl40OffLevelHigh", [] { pcb_ctl_40(0, 1); }, {0x46}, 0},
    {"Ctl40OffLevelLow", [] { pcb_ctl_40(0, 0); }, {0x46}, 0},
    {"Ctl40OnLevelHigh", [] { pcb_ctl_40(1, 1); }, {0x40, 0x49}, 0},
    {"Ctl40OnLevelLow", [] { pcb_ctl_40(1, 0); }, {0x40, 0x4F}, 0},
    {"Ctl40OnLevelTwoIsLow", [] { pcb_ctl_40(1, 2); }, {0x40, 0x4F}, 0},
    {"Ctl40TwoIsOff", [] { pcb_ctl_40(2, 1); }, {0x46}, 0},
    {"Ctl19On", [] { pcb_ctl_19(1); }, {0x19}, 0},
    {"Ctl19Off", [] { pcb_ctl_19(0); }, {0x1F}, 0},
    {"Ctl18On", [] { pcb_ctl_18(1); }, {0x18}, 0},
    {"Ctl18Off", [] { pcb_ctl_18(0); }, {0x1E}, 0},
    {"Ctl09On", [] { pcb_ctl_09(1); }, {0x0F}, 0},
    {"Ctl09Off", [] { pcb_ctl_09(0); }, {0x09}, 0},
    {"Ctl00", [] { pcb_ctl_00(); }, {0x00, 0x06}, 0},
};

// The name becomes part of the test's name, so each case needs a unique one made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ControlWrite, testing::ValuesIn(kPrimitiveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Neither call remembers whether the board is already selected: five calls must give five writes,
// repeats included.
TEST(PcbSelect, ReleaseWithoutSelectStillWritesZero) {
  CardBench bench;
  bench.use_card_at_power_on();
  const uint16_t base = bench.card().task_file_base();
  pcb_release();
  pcb_select();
  pcb_select();
  pcb_release();
  pcb_release();
  EXPECT_EQ(bench.machine->bus.trace(),
            (Trace{w(base + kDev, kRelease), w(base + kDev, kSelect), w(base + kDev, kSelect),
                   w(base + kDev, kRelease), w(base + kDev, kRelease)}));
}

TEST(PcbSelect, FollowsBasePortAtEveryCall) {
  sim::MachineOptions options;
  options.cards = 2;
  CardBench bench(options);
  // Card 1 goes first and the base then changes between two calls. A base kept from the first call
  // would send 0x18 to board 1 as well and leave board 0 with nothing.
  task_file_ports.base_port = bench.card(1).task_file_base();
  pcb_ctl_19(1);
  task_file_ports.base_port = bench.card(0).task_file_base();
  pcb_ctl_18(1);
  EXPECT_EQ(bench.board(1).control_bytes(), std::vector<uint8_t>{0x19});
  EXPECT_EQ(bench.board(0).control_bytes(), std::vector<uint8_t>{0x18});
}

}  // namespace
