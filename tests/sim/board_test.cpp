// The controller board's link, frames and load as a host sees them at the ports: the acknowledge
// that follows each clock edge a moment later, bytes taken at the rising clock, replies once a
// byte is decoded, and a load that reports its progress in time.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "tests/sim/board_host.h"

namespace {

using namespace board_test;

bool ack(BoardHost& h) {
  return (h.in(kCtl)&1) != 0;
}

TEST(Board, TheAcknowledgeFollowsTheClockAMomentLaterAndBytesCompleteAfterEightEdges) {
  BoardHost h;
  h.link_on();
  EXPECT_FALSE(ack(h));
  h.out(kLink, kIdle | 1);
  EXPECT_FALSE(ack(h));
  h.out(kLink, kIdle | kClock | 1);
  EXPECT_FALSE(ack(h));              // 1 us after the edge: not yet seen
  EXPECT_TRUE(ack(h));               // 2 us after it
  h.out(kLink, kIdle | kClock | 1);  // still high: no new bit
  h.out(kLink, kIdle);
  EXPECT_TRUE(ack(h));
  EXPECT_FALSE(ack(h));
  // Six more bits make seven; a new selection throws the unfinished byte away.
  for (int k = 0; k < 6; ++k) {
    h.out(kLink, kIdle);
    h.await_ack(false);
    h.out(kLink, kIdle | kClock);
    h.await_ack(true);
  }
  h.out(kDev, kRelease);
  h.out(kDev, kSelect);
  EXPECT_TRUE(h.board().frames().empty());
  h.send(0x21);
  h.wait_ms(1);
  h.send(0x10);
  h.out(kDev, kSelect);  // selecting again while selected keeps the frame
  h.wait_ms(1);
  h.send(0x33);  // out of place, but taken
  h.out(kDev, kRelease);
  h.out(kDev, kSelect);
  h.send(0x21);
  EXPECT_EQ(h.board().frames(), (std::vector<std::vector<uint8_t>>{{0x21, 0x10, 0x33}, {0x21}}));
  EXPECT_EQ(h.board().received_bytes(), (std::vector<uint8_t>{0x21, 0x10, 0x33, 0x21}));
}

TEST(Board, SilentAndStuckAcknowledge) {
  sim::BoardOptions silent;
  silent.silent = true;
  BoardHost s(silent);
  s.link_on();
  s.send(0x21);
  EXPECT_FALSE(ack(s));
  EXPECT_EQ(s.in(kLink), 0x00);
  EXPECT_TRUE(s.board().frames().empty());

  sim::BoardOptions stuck;
  stuck.ack_stuck = true;
  BoardHost t(stuck);
  t.link_on();
  t.out(kLink, kIdle);
  EXPECT_TRUE(ack(t));
  t.send(0x21);
  EXPECT_EQ(t.board().received_bytes(), std::vector<uint8_t>{0x21});
}

TEST(Board, RepliesToACommandFrameOnceItHasDecodedEachByte) {
  sim::BoardOptions board;
  board.power_on_reply = 0x3E;
  board.command_reply = 0xC7;
  board.command_status = 0x5B;
  BoardHost h(board);
  h.link_on();
  EXPECT_EQ(h.in(kLink), 0x3E);
  h.send(0x21);
  h.wait_ms(1);
  EXPECT_EQ(h.in(kLink), 0xC7);
  EXPECT_EQ(h.in(kLink), 0xC7);
  h.send(0x10);
  h.wait_ms(1);
  EXPECT_EQ(h.in(kLink), 0x5B);
  EXPECT_EQ(h.board().monitor().count(), 0u);
}

TEST(Board, ALoadReportsBusyInTimeThenDoneThenItsStatus) {
  sim::BoardOptions board;
  board.number = 0x07;
  board.revision = 0x02;
  board.image_address = 0x1234;
  board.load_ms = 300;
  board.load_status = 0x53;
  BoardHost h(board);
  h.link_on();
  h.send_load_frame({0x99, 0x07, 0x02, 0x24, 0x68});
  ASSERT_EQ(h.board().loads().size(), 1u);
  EXPECT_EQ(h.board().loads()[0].number, 0x07);
  EXPECT_EQ(h.board().loads()[0].revision, 0x02);
  EXPECT_EQ(h.board().loads()[0].address, 0x2468);
  std::vector<uint8_t> replies;
  h.wait_ms(10);
  replies.push_back(h.in(kLink));  // loading
  h.wait_ms(289);
  replies.push_back(h.in(kLink));  // still loading, just
  h.wait_ms(1);
  replies.push_back(h.in(kLink));  // in: the image is checked, 300 + 890 ms
  h.wait_ms(1190);
  replies.push_back(h.in(kLink));  // the 0xFF still in the latch
  replies.push_back(h.in(kLink));
  replies.push_back(h.in(kLink));
  EXPECT_EQ(replies, (std::vector<uint8_t>{kLoading, kLoading, kLoaded, kLoaded, 0x53, 0x53}));
  EXPECT_EQ(h.board().monitor().count(), 0u);
}

// After a frame's last byte the acknowledge of its last edge shows, then drops while the firmware
// works out the status, and rises with it: a host that waits for the acknowledge reads the status
// however long the board takes.
TEST(Board, TheAcknowledgeDropsAfterAFramesLastByteUntilItsStatus) {
  sim::BoardOptions board;
  board.timing.status_us = 5000;
  BoardHost h(board);
  h.link_on();
  h.send(0x21);
  h.wait_ms(1);
  EXPECT_EQ(h.in(kLink), kGoOn);
  const uint64_t sent_ns = h.machine_.clock.now_ns();
  h.send(0x10);  // each edge awaited, the last one too
  h.wait_us(20);
  EXPECT_FALSE(ack(h));
  int polls = 0;
  while (!ack(h) && polls < 1'000'000) ++polls;  // bounded: a second of polls
  const uint64_t up_ns = h.machine_.clock.now_ns();
  EXPECT_GE(up_ns - sent_ns, 5'000'000u);
  EXPECT_LT(up_ns - sent_ns, 5'100'000u);
  EXPECT_GT(polls, 4000);
  EXPECT_EQ(h.in(kLink), kReady);
  EXPECT_EQ(h.rules(), std::vector<std::string>{});
}

// The hold stops the count, or (latch-only) freezes only what the read-out shows while the count
// runs on; either way the read-out gives the count as it stood at the hold.
struct HoldCase {
  const char* name;
  sim::CountHold hold;
  uint32_t during_hold;  // what the count did in the 5 ms of the hold
};
void PrintTo(const HoldCase& c, std::ostream* out) {
  *out << c.name;
}

class BoardHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(BoardHold, TheReadOutShowsTheCountAtTheHold) {
  sim::BoardOptions board;
  board.count_hold = GetParam().hold;
  BoardHost h(board);
  h.control({0x51, 0x57});
  h.wait_ms(1);
  h.control({kHoldOn});
  const uint32_t at_hold = h.board().count();
  h.wait_ms(5);
  EXPECT_EQ(h.board().count() - at_hold, GetParam().during_hold);
  // Any order of reads gives the one count while the latch does not step.
  h.out(kDev, kSelect);
  const uint32_t read_out = uint32_t{h.in(kMid)} << 20 | uint32_t{h.in(kHigh)} << 12 |
                            uint32_t{h.in(kDev)} << 4 | uint32_t{h.in(kCtl)} >> 4;
  h.out(kDev, kRelease);
  EXPECT_EQ(read_out, at_hold);
  EXPECT_NEAR(at_hold, 125, 1);
  h.control({kHoldOff});
  h.wait_ms(1);
  EXPECT_NEAR(h.board().count(), at_hold + GetParam().during_hold + 125, 1);
  EXPECT_EQ(h.rules(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardHold,
                         ::testing::Values(HoldCase{"CountFrozen", sim::CountHold::kFrozen, 0},
                                           HoldCase{"LatchOnly", sim::CountHold::kLatchOnly, 625}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
