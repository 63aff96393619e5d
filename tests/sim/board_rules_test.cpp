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
// Touched in its 8 s more, a revision 0 board shows a configuration that did not name revision 0
// (PCB_REV=0x100 sends 0 in the frame but gets no 8 s wait): a mismatch, no violation. (It used
// to be recorded as the program's traffic-before-settled.)
struct SettleCase {
  const char* name;
  uint8_t revision;
  uint64_t load_ms;
  uint64_t extra_ms;  // what the host waits beyond the settle (the revision 0 wait)
  Rules early_rules;  // what a host 21 ms early gets recorded
  Rules early_mismatches = {};
};
// The selection and both reads of the status.
const Rules kEarly = {"traffic-before-settled", "traffic-before-settled", "traffic-before-settled"};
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
      EXPECT_EQ(host.mismatches(), Rules{});
      EXPECT_EQ(status, kReady);
    } else {
      // 20 ms of slack, and the port accesses: 21 ms short is too soon.
      EXPECT_EQ(host.rules(), GetParam().early_rules);
      EXPECT_EQ(host.mismatches(), GetParam().early_mismatches);
      EXPECT_EQ(status, kLoaded);  // the board still checking shows 0xFF, not a status
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardSettle,
    ::testing::Values(SettleCase{"Default", 4, 400, 0, kEarly},
                      SettleCase{"OnePoll", 4, 100, 0, kEarly},
                      SettleCase{"LongLoad", 4, 3000, 0, kEarly},
                      SettleCase{"RevisionZero", 0, 400, 8000, {}, {"revision-zero-wait"}}),
    [](const auto& info) { return std::string(info.param.name); });

// One faulty host sequence a rule, from a board whose link is on, and what the board answers.
struct RuleCase {
  const char* name;
  std::function<void(BoardHost&)> host;
  Rules rules;                                      // all that the board records, in order
  std::function<void(BoardHost&)> check = nullptr;  // what the board does about it
  sim::BoardOptions board = {};                     // a board other than the default one
};

sim::BoardOptions in_order_latch() {
  sim::BoardOptions board;
  board.readout_in_order = true;
  return board;
}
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
     {"count-read-out-of-order"},
     nullptr,
     in_order_latch()},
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
  BoardHost host(GetParam().board);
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

// A load frame that names another board than the simulated one: the configuration is another
// board's, which no program can tell, so it is recorded as a mismatch and not as a violation (it
// used to be the rule load-frame-parameters). The board refuses the load as the real one does.
struct MismatchCase {
  const char* name;
  uint8_t frame[5];
  const char* mismatch;
  uint8_t reply;  // "Error parametrs"
};
void PrintTo(const MismatchCase& c, std::ostream* out) {
  *out << c.name;
}

class BoardMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(BoardMismatch, IsRecordedApartAndTheLoadRefused) {
  BoardHost host;
  host.link_on();
  host.send_load_frame(GetParam().frame);
  reply_is(host, GetParam().reply);
  EXPECT_EQ(host.rules(), Rules{});
  ASSERT_EQ(host.mismatches(), Rules{GetParam().mismatch});
  EXPECT_EQ(host.machine_.configuration_mismatches().at(0).device, "board");
  EXPECT_EQ(host.machine_.violation_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardMismatch,
    ::testing::Values(
        MismatchCase{"AnotherNumber", {0x99, 0xC0, 0x04, 0x04, 0x00}, "board-number", 0xA1},
        MismatchCase{"AnotherRevision", {0x99, 0x03, 0x20, 0x04, 0x00}, "board-revision", 0xA2},
        MismatchCase{"AddressBytesSwapped", {0x99, 0x03, 0x04, 0x00, 0x04}, "board-address", 0xA3}),
    [](const auto& info) { return std::string(info.param.name); });

// Each timing of the board may lie anywhere inside its bounds: a host that keeps the default
// board's time is refused by a board slower at that step, and one that waits the slower time is
// not. `wait` is the host's wait at the step (in the case's unit).
struct TimingCase {
  const char* name;
  std::function<void(sim::BoardOptions&)> slower;
  std::function<void(BoardHost&, uint64_t wait)> host;
  uint64_t default_wait;
  uint64_t slower_wait;
  const char* recorded;  // what the default-timed host gets first on the slower board
  bool link_on = true;   // the case starts from a board whose link is on
};
void PrintTo(const TimingCase& c, std::ostream* out) {
  *out << c.name;
}

const TimingCase kTimingCases[] = {
    {"AckLatency", [](sim::BoardOptions& b) { b.timing.ack_latency_ns = 20'000; },
     [](BoardHost& h, uint64_t us) {
       h.out(kLink, kIdle | 1);
       h.out(kLink, kIdle | kClock | 1);
       h.wait_us(us);
       h.out(kLink, kIdle);
     },
     2, 20, "link-edge-before-ack"},
    {"CommandReply", [](sim::BoardOptions& b) { b.timing.command_reply_us = 5000; },
     [](BoardHost& h, uint64_t ms) {
       h.send(0x21);
       h.wait_ms(ms);
       h.in(kLink);
     },
     1, 5, "reply-read-early"},
    {"FrameStatus", [](sim::BoardOptions& b) { b.timing.status_us = 5000; },
     [](BoardHost& h, uint64_t ms) {
       h.send(0x21);
       h.wait_ms(1);
       h.in(kLink);
       h.send(0x10);
       h.wait_ms(ms);
       h.in(kLink);
     },
     1, 5, "reply-read-early"},
    {"LoadReply", [](sim::BoardOptions& b) { b.timing.load_reply_ms = 30; },
     [](BoardHost& h, uint64_t ms) {
       h.send_load_frame();
       h.wait_ms(ms);
       h.in(kLink);
     },
     10, 30, "reply-read-early"},
    {"PollGap", [](sim::BoardOptions& b) { b.timing.poll_gap_ms = 150; },
     [](BoardHost& h, uint64_t ms) {
       h.send_load_frame();
       h.wait_ms(10);
       h.in(kLink);
       h.wait_ms(ms);
       h.out(kDev, kSelect);
       h.in(kLink);
     },
     100, 150, "load-poll-too-soon"},
    {"CheckSetUp", [](sim::BoardOptions& b) { b.timing.check_set_up_ms = 1200; },
     [](BoardHost& h, uint64_t ms) {
       h.send_load_frame();
       h.load_wait(0, ms);
       h.out(kDev, kSelect);
       h.in(kLink);
     },
     0, 310, "traffic-before-settled"},
    {"RevisionZero",
     [](sim::BoardOptions& b) {
       b.revision = 0;
       b.timing.revision_zero_ms = 9000;
     },
     [](BoardHost& h, uint64_t ms) {
       h.send_load_frame({0x99, 0x03, 0x00, 0x04, 0x00});
       h.load_wait(0, ms);
       h.out(kDev, kSelect);
       h.in(kLink);
     },
     8000, 9000, "revision-zero-wait"},
    {"DriversSettle", [](sim::BoardOptions& b) { b.timing.drivers_settle_ms = 500; },
     [](BoardHost& h, uint64_t ms) {
       h.control({kLinesOn});
       h.wait_ms(ms);
       h.out(kDev, kSelect);
     },
     200, 500, "traffic-within-200-ms-of-0x87", false},
};

class BoardTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(BoardTiming, ASlowerBoardRefusesTheDefaultsTimeAndTakesItsOwn) {
  const TimingCase& c = GetParam();
  sim::BoardOptions slower;
  c.slower(slower);
  for (const uint64_t wait : {c.default_wait, c.slower_wait}) {
    BoardHost host(slower);
    if (c.link_on) host.link_on();
    c.host(host, wait);
    Rules recorded = host.rules();
    for (const std::string& mismatch : host.mismatches()) recorded.push_back(mismatch);
    if (wait == c.slower_wait) {
      EXPECT_EQ(recorded, Rules{});
    } else {
      ASSERT_FALSE(recorded.empty());
      EXPECT_EQ(recorded.front(), c.recorded);
    }
  }
  // The default board, of the slower one's identity, takes the default time.
  sim::BoardOptions usual_board;
  usual_board.revision = slower.revision;
  BoardHost usual(usual_board);
  if (c.link_on) usual.link_on();
  c.host(usual, c.default_wait);
  EXPECT_EQ(usual.rules(), Rules{});
  EXPECT_EQ(usual.mismatches(), Rules{});
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardTiming, ::testing::ValuesIn(kTimingCases),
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
