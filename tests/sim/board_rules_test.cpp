// The controller board's protocol rules, played straight on the port bus of a simulated machine:
// a host that keeps to the board's timing gets its answers and no violation, and each faulty host
// sequence is recorded under its rule, with the board's answer to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "tests/sim/board_host.h"

namespace {

using namespace board_test;

using Rules = std::vector<std::string>;

TEST(BoardRules, AHostThatKeepsTheTimingGetsItsAnswersAndNoViolation) {
  BoardHost host;
  host.link_on();
  host.send_load_frame();
  EXPECT_EQ(host.load_wait(), 3);  // the 400 ms load outlasts three polls
  host.control({kLinesOn});
  host.wait_ms(200);
  host.control({kLinkOn});
  host.out(kDev, kSelect);
  EXPECT_EQ(host.in(kLink), kLoaded);  // the latch still holds the load's 0xFF
  EXPECT_EQ(host.in(kLink), kReady);
  host.out(kDev, kRelease);

  host.link_on();
  host.send(0x21);
  host.wait_ms(1);
  EXPECT_EQ(host.in(kLink), kGoOn);
  host.send(0x10);
  host.wait_ms(1);
  EXPECT_EQ(host.in(kLink), kReady);
  host.out(kDev, kRelease);
  host.read_count();

  EXPECT_EQ(host.rules(), Rules{});
}

// The check of the image takes as long as the load and 890 ms more; a revision 0 board needs
// 8 s beyond that. The load wait, with its settle of 1000 ms and 100 ms a poll, just covers it.
struct SettleCase {
  const char* name;
  uint8_t revision;
  uint64_t load_ms;
  uint64_t extra_ms;  // what the host waits beyond the settle (the revision 0 wait)
};
void PrintTo(const SettleCase& c, std::ostream* out) {
  *out << c.name;
}

class BoardSettle : public ::testing::TestWithParam<SettleCase> {};

TEST_P(BoardSettle, TheLoadWaitJustCoversTheCheckAndLessDoesNot) {
  for (const uint64_t short_ms : {uint64_t{0}, uint64_t{21}}) {
    sim::BoardOptions board;
    board.revision = GetParam().revision;
    board.load_ms = GetParam().load_ms;
    BoardHost host(board);
    const uint8_t frame[5] = {0x99, 0x03, GetParam().revision, 0x04, 0x00};
    host.link_on();
    host.send_load_frame(frame);
    host.load_wait(short_ms, GetParam().extra_ms);
    host.out(kDev, kSelect);
    host.in(kLink);
    const uint8_t status = host.in(kLink);
    if (short_ms == 0) {
      EXPECT_EQ(host.rules(), Rules{});
      EXPECT_EQ(status, kReady);
    } else {
      // 20 ms of slack, and the port accesses: 21 ms short is too soon.
      EXPECT_EQ(host.rules().at(0), "traffic-before-settled") << short_ms;
      EXPECT_EQ(status, kLoaded);  // the board still checking shows 0xFF, not a status
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardSettle,
                         ::testing::Values(SettleCase{"Default", 4, 400, 0},
                                           SettleCase{"OnePoll", 4, 100, 0},
                                           SettleCase{"LongLoad", 4, 3000, 0},
                                           SettleCase{"RevisionZero", 0, 400, 8000}),
                         [](const auto& info) { return std::string(info.param.name); });

// One faulty host sequence a rule, from a board whose link is on, and what the board answers.
struct RuleCase {
  const char* name;
  std::function<void(BoardHost&)> host;
  Rules rules;                                      // all that the board records, in order
  std::function<void(BoardHost&)> check = nullptr;  // what the board does about it
};
void PrintTo(const RuleCase& c, std::ostream* out) {
  *out << c.name;
}

void reply_is(BoardHost& host, uint8_t want) {
  host.wait_ms(10);
  EXPECT_EQ(host.in(kLink), want);
}

const RuleCase kRuleCases[] = {
    {"DataBeforeTheFallingEdgeIsAcknowledged",
     [](BoardHost& h) {
       h.out(kLink, kIdle | kClock);
       h.await_ack(true);
       h.out(kLink, kIdle);
       h.out(kLink, kIdle | 1);  // 1 us after the edge; the board sees it after 1.5
     },
     {"link-edge-before-ack"}},
    {"ClockFallsBeforeTheRisingEdgeIsAcknowledged",
     [](BoardHost& h) {
       h.out(kLink, kIdle | 1);
       h.out(kLink, kIdle | kClock | 1);
       h.out(kLink, kIdle);
     },
     {"link-edge-before-ack"}},
    {"DataSetWithTheRisingClock",
     [](BoardHost& h) {
       h.out(kLink, kIdle);
       h.await_ack(false);
       h.out(kLink, kIdle | kClock | 1);  // no 0x05 first: the data comes with the edge
     },
     {"link-data-with-rising-clock"}},
    {"LinkByteWithoutBit2",
     [](BoardHost& h) { h.out(kLink, 0x02); },
     {"link-byte-malformed"},
     [](BoardHost& h) { EXPECT_FALSE(h.await_ack(true)); }},  // not taken: no edge to answer
    {"LinkWithALineOff",
     [](BoardHost& h) {
       h.control({0x19});
       h.out(kDev, kSelect);
       h.out(kLink, kIdle | kClock);
     },
     {"link-lines-not-set"},
     [](BoardHost& h) { EXPECT_FALSE(h.await_ack(true)); }},
    {"LinkSwitchedOff",
     [](BoardHost& h) {
       h.control({0x99});
       h.out(kDev, kSelect);
       h.out(kLink, kIdle | kClock);
     },
     {"link-while-disabled"},
     [](BoardHost& h) { EXPECT_FALSE(h.await_ack(true)); }},
    {"UnknownCommand",
     [](BoardHost& h) { h.send(0x84); },
     {"unknown-command"},
     [](BoardHost& h) { reply_is(h, 0x20); }},  // "Abort comand"
    {"WrongOperand",
     [](BoardHost& h) {
       h.send(0x21);
       h.wait_ms(1);
       h.in(kLink);
       h.send(0x01);
     },
     {"command-operand"},
     [](BoardHost& h) { reply_is(h, 0xA4); }},  // "Error parametrs"
    {"ByteAfterTheFrame",
     [](BoardHost& h) {
       h.send(0x21);
       h.wait_ms(1);
       h.send(0x10);
       h.wait_ms(1);
       h.send(0x10);
     },
     {"byte-after-frame"},
     [](BoardHost& h) { reply_is(h, 0x2F); }},
    {"OperandAfterARefusal",
     [](BoardHost& h) {
       h.send(0x22);
       h.wait_ms(1);
       h.send(0x10);
     },
     {"unknown-command", "byte-after-frame"}},
    {"LoadFrameForAnotherBoard",
     [](BoardHost& h) {
       h.send_load_frame({0x99, 0xC0, 0x04, 0x04, 0x00});
     },
     {"load-frame-parameters"},
     [](BoardHost& h) { reply_is(h, 0xA1); }},
    {"LoadFrameForAnotherRevision",
     [](BoardHost& h) {
       h.send_load_frame({0x99, 0x03, 0x20, 0x04, 0x00});
     },
     {"load-frame-parameters"},
     [](BoardHost& h) { reply_is(h, 0xA2); }},
    {"LoadFrameAddressBytesSwapped",
     [](BoardHost& h) {
       h.send_load_frame({0x99, 0x03, 0x04, 0x00, 0x04});
     },
     {"load-frame-parameters"},
     [](BoardHost& h) { reply_is(h, 0xA3); }},
    {"ReplyReadBeforeTheCommandIsDecoded",
     [](BoardHost& h) {
       h.send(0x21);
       EXPECT_EQ(h.in(kLink), 0x00);  // still the reply before: the power-on one
     },
     {"reply-read-early"}},
    {"FirstReplyReadBeforeTheLoadStarts",
     [](BoardHost& h) {
       h.send_load_frame();
       h.wait_ms(9);
       EXPECT_NE(h.in(kLink), kLoading);
     },
     {"reply-read-early"}},
    {"PollSoonerThan100MsAfterTheLast",
     [](BoardHost& h) {
       h.send_load_frame();
       h.wait_ms(10);
       h.in(kLink);
       h.wait_ms(99);
       h.out(kDev, kSelect);
       h.in(kLink);
     },
     {"load-poll-too-soon"}},
    {"FrameWhileTheImageLoads",
     [](BoardHost& h) {
       h.send_load_frame();
       h.wait_ms(10);
       h.out(kLink, kIdle);
     },
     {"link-while-loading"}},
    {"StatusReadRightAfterTheLoadedReply",
     [](BoardHost& h) {
       h.send_load_frame();
       h.wait_ms(410);
       EXPECT_EQ(h.in(kLink), kLoaded);
       EXPECT_EQ(h.in(kLink), kLoaded);
     },
     {"traffic-before-settled"}},
    {"ControlBytesWhileTheImageIsChecked",
     [](BoardHost& h) {
       h.send_load_frame();
       h.wait_ms(410);
       h.control({kHoldOn});
     },
     {"traffic-before-settled"}},
    {"SelectSoonerThan200MsAfter0x87",
     [](BoardHost& h) {
       h.control({kLinesOn});
       h.wait_ms(199);
       h.out(kDev, kSelect);
     },
     {"traffic-within-200-ms-of-0x87"}},
    {"SelectWithoutReleasingAControlByte",
     [](BoardHost& h) {
       h.out(kCtl, 0x18);
       h.out(kDev, kSelect);
     },
     {"control-frame-not-released"}},
    {"LinkWriteWithoutReleasingAControlByte",
     [](BoardHost& h) {
       h.out(kCtl, 0x18);
       h.out(kLink, kIdle);
     },
     {"control-frame-not-released"}},
    {"CountBytesOutOfOrder",
     [](BoardHost& h) {
       h.control({kHoldOn});
       h.out(kDev, kSelect);
       h.in(kDev);  // before the low byte that starts the read-out
       for (uint16_t port : {kCtl, kDev, kHigh, kMid}) h.in(port);
     },
     {"count-read-out-of-order"}},
    {"CountReadWhileItRuns",
     [](BoardHost& h) {
       h.control({kHoldOff});
       h.out(kDev, kSelect);
       h.in(kCtl);
       h.in(kDev);
     },
     {"count-read-while-running"}},
};

class BoardRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(BoardRule, IsRecordedWithWhatTheHostDid) {
  BoardHost host;
  host.link_on();
  const uint64_t before = host.machine_.clock.now_ns();
  GetParam().host(host);
  ASSERT_EQ(host.rules(), GetParam().rules);
  const sim::Violation v = host.machine_.violations().at(0);
  EXPECT_EQ(v.device, "board");
  EXPECT_GE(v.at_ns, before);
  EXPECT_FALSE(v.details.empty());
  if (GetParam().check) GetParam().check(host);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardRule, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The switches of the command line still override a working board's answers.
TEST(BoardRules, ARefusingBoardRecordsNothing) {
  sim::BoardOptions board;
  board.command_reply = 0x5A;
  BoardHost host(board);
  host.link_on();
  host.send(0x21);
  host.wait_ms(1);
  EXPECT_EQ(host.in(kLink), 0x5A);
  EXPECT_EQ(host.rules(), Rules{});
}

}  // namespace
