// The bit-serial link: one byte's handshake at the ports, its time-outs, and the command frames.
#include "card/pcb_link.h"

#include <gtest/gtest.h>

#include "card/pcb_control.h"
#include "tests/card/card_bench.h"

namespace {

using namespace card_test;

constexpr uint32_t kPollsPerTimeOut = 16 * 65536;

// The accesses of one acknowledged byte, MSB first: clock low and its ack 0, data and the rising
// clock and its ack 1 (the base+3 reads as their acknowledge bit alone). The board acknowledges
// an edge 1.5 us after it, so the first poll after an edge, 1 us later, still sees the old level;
// the byte's first 0x04 is no edge when the clock is already low.
Trace byte_trace(uint16_t base, uint8_t value, bool clock_high_before) {
  Trace out;
  for (int bit = 7; bit >= 0; --bit) {
    const uint16_t b = (value >> bit) & 1;
    out.push_back(w(base + kLink, 0x04));
    if (bit != 7 || clock_high_before) out.push_back(r(base + kCtl, 1));
    out.push_back(r(base + kCtl, 0));
    out.push_back(w(base + kLink, 0x04 + b));
    out.push_back(w(base + kLink, 0x06 + b));
    out.push_back(r(base + kCtl, 0));
    out.push_back(r(base + kCtl, 1));
  }
  return out;
}

// The trace with the base+3 reads reduced to their acknowledge bit.
Trace with_ack_bits(Trace trace, uint16_t base) {
  for (sim::PortAccess& a : trace) {
    if (a.dir == sim::PortAccess::Dir::kRead && a.port == base + kCtl) a.value &= 1;
  }
  return trace;
}

TEST(PcbSendByte, PresentsTheBitsMostSignificantFirstWithTheirHandshake) {
  CardBench bench;
  bench.use_card_at_power_on();
  const uint16_t base = bench.card().task_file_base();
  pcb_reset_lines();
  pcb_select();
  bench.machine->bus.clear_trace();

  EXPECT_EQ(pcb_send_byte(0x21), 1);

  EXPECT_EQ(with_ack_bits(bench.machine->bus.trace(), base), byte_trace(base, 0x21, false));
  EXPECT_EQ(written_to(bench.machine->bus.trace(), base + kLink),
            (std::vector<uint16_t>{0x04, 0x04, 0x06, 0x04, 0x04, 0x06, 0x04, 0x05,
                                   0x07, 0x04, 0x04, 0x06, 0x04, 0x04, 0x06, 0x04,
                                   0x04, 0x06, 0x04, 0x04, 0x06, 0x04, 0x05, 0x07}));
  EXPECT_EQ(bench.board().received_bytes(), std::vector<uint8_t>{0x21});
  EXPECT_TRUE(written_to(bench.machine->bus.trace(), base + kDev).empty());
  bench.machine->bus.clear_trace();
  EXPECT_EQ(pcb_send_byte(0x10), 1);
  EXPECT_EQ(with_ack_bits(bench.machine->bus.trace(), base), byte_trace(base, 0x10, true));
  EXPECT_EQ(bench.board().monitor().count(), 0u);
}

TEST(PcbSendByte, SendsOnlyTheLowEightBits) {
  CardBench bench;
  bench.use_card_at_power_on();
  const uint16_t link = bench.card().task_file_base() + kLink;
  pcb_reset_lines();
  pcb_select();
  bench.machine->bus.clear_trace();
  EXPECT_EQ(pcb_send_byte(0x1A5), 1);
  const Trace high = bench.machine->bus.trace();
  bench.machine->bus.clear_trace();
  EXPECT_EQ(pcb_send_byte(0xA5), 1);
  EXPECT_EQ(written_to(high, link), written_to(bench.machine->bus.trace(), link));
  EXPECT_EQ(bench.board().received_bytes(), (std::vector<uint8_t>{0xA5, 0xA5}));
}

struct TimeOutCase {
  const char* name;
  sim::BoardOptions board;
  std::vector<uint16_t> link_writes;  // all that reach base+7 before the give-up
  size_t waits_passed;                // handshake waits that saw their level at once
};
void PrintTo(const TimeOutCase& c, std::ostream* out) {
  *out << c.name;
}

sim::BoardOptions ack_stuck() {
  sim::BoardOptions b;
  b.ack_stuck = true;
  return b;
}
sim::BoardOptions silent() {
  sim::BoardOptions b;
  b.silent = true;
  return b;
}

class PcbSendByteTimeOut : public testing::TestWithParam<TimeOutCase> {};

TEST_P(PcbSendByteTimeOut, GivesUpAfterSixteenWrapsOfPolls) {
  sim::MachineOptions options;
  options.board = GetParam().board;
  CardBench bench(options);
  bench.use_card_at_power_on();
  const uint16_t base = bench.card().task_file_base();
  pcb_select();
  bench.machine->bus.clear_trace();
  const uint64_t delays_before = bench.delay_ms();

  EXPECT_EQ(pcb_send_byte(0x80), 0);

  const Trace& trace = bench.machine->bus.trace();
  EXPECT_EQ(written_to(trace, base + kLink), GetParam().link_writes);
  // The wait that succeeded took one read; the one that timed out all of its budget.
  EXPECT_EQ(reads_of(trace, base + kCtl), kPollsPerTimeOut + GetParam().waits_passed);
  EXPECT_EQ(bench.delay_ms() - delays_before, 160u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PcbSendByteTimeOut,
                         testing::Values(TimeOutCase{"AckStuckAtOne", ack_stuck(), {0x04}, 0},
                                         TimeOutCase{
                                             "SilentBoard", silent(), {0x04, 0x05, 0x07}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CommandCase {
  const char* name;
  uint8_t command_reply;
  uint16_t command;
  uint16_t expected_status;
  std::vector<uint8_t> frame;  // what the board received
  bool left_selected;
  uint64_t delay_ms;  // pcb_reset_lines' 200 ms included
};
void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << c.name;
}

class PcbCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(PcbCommand, SendsTheFrameTheBoardLetsThrough) {
  const CommandCase& c = GetParam();
  sim::MachineOptions options;
  options.board.command_reply = c.command_reply;
  options.board.command_status = 0x57;
  CardBench bench(options);
  bench.use_card_at_power_on();
  const uint16_t base = bench.card().task_file_base();

  EXPECT_EQ(pcb_command(0x10, c.command, 1, 2, 3, 4, 5, 6, 7, 8, 9), c.expected_status);

  ASSERT_EQ(bench.board().frames().size(), 1u);
  EXPECT_EQ(bench.board().frames()[0], c.frame);
  EXPECT_EQ(bench.board().selected(), c.left_selected);
  EXPECT_EQ(written_to(bench.machine->bus.trace(), base + kDev).back(),
            c.left_selected ? kSelect : kRelease);
  EXPECT_EQ(bench.delay_ms(), c.delay_ms);
  // The frame begins with the line initialisation and a select.
  const Trace& trace = bench.machine->bus.trace();
  EXPECT_EQ(trace.front(), w(base + kLineInit, 0x80));
  EXPECT_EQ(trace[36], w(base + kDev, kSelect));
}

const CommandCase kCommandCases[] = {
    {"AcceptedReplyC3", 0xC3, 0x21, 0x57, {0x21, 0x10}, false, 202},
    {"RefusedReply5A", 0x5A, 0x21, 0x5A, {0x21}, true, 201},
    {"RefusedReplyD0", 0xD0, 0x21, 0xD0, {0x21}, true, 201},
    {"RefusedReplyBF", 0xBF, 0x21, 0xBF, {0x21}, true, 201},
    // 1 ms after the command, 1 after the operand, 1 more, 1 after each of x1..x8, 1000 after x9.
    {"ParametersOnlyForCommand31",
     0xC0,
     0x31,
     0x57,
     {0x31, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 9},
     false,
     1211},
    {"ParametersRefused", 0xA0, 0x31, 0xA0, {0x31}, true, 201},
};

INSTANTIATE_TEST_SUITE_P(Cases, PcbCommand, testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PcbCommandBound, ABoardThatNeverAcknowledgesStillGetsItsReplyReadAndReleased) {
  sim::MachineOptions options;
  options.trace_ports = false;
  options.board.silent = true;
  options.board.power_on_reply = 0xC3;  // a reply that lets the frame go on to its final wait
  CardBench bench(options, false);
  bench.machine->install();
  bench.use_card_at_power_on();

  EXPECT_EQ(pcb_command(0x10, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0xC3);

  EXPECT_FALSE(bench.board().selected());
  // Three waits ran out: the command's first bit, the operand's first bit, the final one.
  EXPECT_EQ(bench.delay_ms(), 200u + 1 + 160 + 1 + 160 + 160);
}

}  // namespace
