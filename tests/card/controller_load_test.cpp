// Loading the controller board: the frame, the load wait in virtual time, the status after the
// load and the time-out path.
#include "card/controller_load.h"

#include <gtest/gtest.h>

#include "card/pci_setup.h"
#include "platform/exit_status.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "tests/card/card_bench.h"

namespace {

using namespace card_test;

constexpr uint16_t kLoadAddress = 0x0200, kNumber = 3, kRevision = 4;
const std::string kNotice = "WAIT  LOADING PCB -->       ";
const std::string kBlankedNotice = "      LOADING PCB -->       ";

// A bench whose card is placed at the default base, with the trace and clock looked at from here.
struct LoadBench : CardBench {
  explicit LoadBench(const sim::BoardOptions& board = {}) : CardBench(options(board)) {
    card_configure();
    machine->bus.clear_trace();
    delays_before = delay_ms();
    writes_before = card().config_writes().size();
  }
  static sim::MachineOptions options(const sim::BoardOptions& board) {
    sim::MachineOptions o;
    o.board = board;
    return o;
  }
  uint64_t load_delay_ms() const { return delay_ms() - delays_before; }
  // card_configure runs inside the load: each run places card 0 with five writes.
  size_t configures_inside() { return (card().config_writes().size() - writes_before) / 5; }

  uint64_t delays_before = 0;
  size_t writes_before = 0;
};

struct FrameCase {
  uint16_t address, number, revision;
  std::vector<uint8_t> frame;
};
void PrintTo(const FrameCase& c, std::ostream* out) {
  *out << std::hex << c.address;
}

class LoadFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(LoadFrame, CarriesNumberRevisionAndTheShiftedAddress) {
  const FrameCase& c = GetParam();
  // A board that the frame names: the one whose image sits at the address (bit 15 is not sent).
  sim::BoardOptions board;
  board.number = static_cast<uint8_t>(c.number);
  board.revision = static_cast<uint8_t>(c.revision);
  board.image_address = c.address & 0x7FFF;
  LoadBench bench(board);
  EXPECT_EQ(pcb_load(c.address, c.number, c.revision), 0);
  ASSERT_FALSE(bench.board().frames().empty());
  EXPECT_EQ(bench.board().frames()[0], c.frame);
  // The frame follows the line initialisation and one select.
  const Trace& trace = bench.machine->bus.trace();
  EXPECT_EQ(trace[0], w(kDefaultBase + kLineInit, 0x80));
  EXPECT_EQ(trace[36], w(kDefaultBase + kDev, kSelect));
  EXPECT_EQ(trace[37], w(kDefaultBase + kLink, 0x04));
  EXPECT_EQ(bench.board().monitor().count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFrame,
    testing::Values(FrameCase{0x0200, 3, 4, {0x99, 0x03, 0x04, 0x04, 0x00}},
                    FrameCase{0x1234, 3, 4, {0x99, 0x03, 0x04, 0x24, 0x68}},
                    FrameCase{0x81FF, 3, 4, {0x99, 0x03, 0x04, 0x03, 0xFE}},
                    FrameCase{0x0200, 0x1FF, 0x1A5, {0x99, 0xFF, 0xA5, 0x04, 0x00}}));

struct WaitCase {
  const char* name;
  uint8_t first_reply;
  int busy_polls;
  uint16_t revision;
  uint64_t delay_ms;   // pcb_reset_lines' 200 ms and card_configure's 210 ms included
  size_t reply_reads;  // reads of base+7
};
void PrintTo(const WaitCase& c, std::ostream* out) {
  *out << c.name;
}

class LoadWait : public testing::TestWithParam<WaitCase> {};

TEST_P(LoadWait, TakesTheTimeOfItsPolls) {
  const WaitCase& c = GetParam();
  sim::BoardOptions board;
  board.load_first_reply = c.first_reply;
  board.load_ms = (c.busy_polls + 1) * 100;  // the polls 100 ms apart that see it loading
  board.revision = static_cast<uint8_t>(c.revision);
  LoadBench bench(board);

  EXPECT_EQ(pcb_load(kLoadAddress, kNumber, c.revision), 0);

  EXPECT_EQ(bench.load_delay_ms(), c.delay_ms);
  EXPECT_EQ(reads_of(bench.machine->bus.trace(), kDefaultBase + kLink), c.reply_reads);
  EXPECT_EQ(bench.configures_inside(), 1u);
  EXPECT_EQ(screen_text(36, 3, 28), kBlankedNotice);
  EXPECT_FALSE(bench.board().selected());
  EXPECT_EQ(bench.board().monitor().count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadWait,
    testing::Values(
        // 10 after the frame, 100 after the first reply, four polls 100 ms apart, 1,400.
        WaitCase{"FFAtTheFifthPoll", 0xD9, 4, kRevision, 200 + 10 + 100 + 400 + 1400 + 210, 8},
        WaitCase{"FFAtTheFirstPoll", 0xD9, 0, kRevision, 200 + 10 + 100 + 1000 + 210, 4},
        WaitCase{"FirstReplyFFSkipsTheWait", 0xFF, 0, kRevision, 200 + 10 + 100 + 210, 3},
        WaitCase{"FirstReply55SkipsTheWait", 0x55, 0, kRevision, 200 + 10 + 100 + 210, 3},
        WaitCase{"RevisionZeroWaitsEightSeconds", 0xD9, 0, 0, 1520 + 8000, 4}));

// Revision 0x100 goes out as 0x00 but gets no 8 s wait, as the card's documents have it: a
// revision 0 board, still checking its image, refuses the set-up and shows 0xFF, and the run ends
// there. The configuration named another board than this one, which is no fault of the program: a
// mismatch, not a violation (it used to be recorded as traffic-before-settled).
TEST(LoadWait, Revision100SendsZeroWithoutItsWait) {
  sim::BoardOptions board;
  board.revision = 0;
  board.load_ms = 100;
  LoadBench bench(board);
  bench.machine->keys.push(' ');

  const sim::RunResult run =
      bench.machine->run_installed([&] { pcb_load(kLoadAddress, kNumber, 0x100); });

  EXPECT_EQ(bench.load_delay_ms(), 1520u);
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(screen_text(60, 3, 16), "Unknow errors FF");
  EXPECT_EQ(bench.board().monitor().count(), 0u);
  ASSERT_EQ(bench.board().mismatches().count(), 1u);
  EXPECT_EQ(bench.board().mismatches().violations()[0].rule, "revision-zero-wait");
}

TEST(LoadWait, GivesUpAfterFourHundredPollsAndFortyOneSeconds) {
  sim::BoardOptions board;
  board.load_ms = 100'100;  // still loading when the program stops polling
  LoadBench bench(board);
  bench.machine->keys.push(' ');

  uint16_t result = 9;
  const sim::RunResult run =
      bench.machine->run_installed([&] { result = pcb_load(kLoadAddress, kNumber, kRevision); });

  EXPECT_EQ(bench.load_delay_ms(), 200u + 10 + 100 + 40000 + 41000 + 210);
  EXPECT_EQ(reads_of(bench.machine->bus.trace(), kDefaultBase + kLink), 1u + 400 + 2);
  // The board still says it is busy: class 13 is not ready.
  EXPECT_EQ(screen_text(60, 3, 5), "WAIT ");
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.status, exit_status::kNothingRead);
  EXPECT_EQ(result, 9);
}

struct StatusCase {
  const char* name;
  uint8_t load_status;
  std::string message;  // at (60,3)
  bool ends_run;
};
void PrintTo(const StatusCase& c, std::ostream* out) {
  *out << c.name;
}

class LoadStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(LoadStatus, ShowsTheStatusAndEndsTheRunUnlessReady) {
  const StatusCase& c = GetParam();
  sim::BoardOptions board;
  board.load_status = c.load_status;
  LoadBench bench(board);
  bench.machine->keys.push('x');

  uint16_t result = 9;
  const sim::RunResult run =
      bench.machine->run_installed([&] { result = pcb_load(kLoadAddress, kNumber, kRevision); });

  EXPECT_EQ(screen_text(36, 3, 24), kBlankedNotice.substr(0, 24));
  EXPECT_EQ(screen_text(60, 3, 21), c.message + std::string(21 - c.message.size(), ' '));
  EXPECT_EQ(run.ended, c.ends_run);
  EXPECT_EQ(run.status, c.ends_run ? exit_status::kNothingRead : 0);
  EXPECT_EQ(result, c.ends_run ? 9 : 0);
  EXPECT_EQ(bench.machine->keys.remaining(), c.ends_run ? 0u : 1u);
  EXPECT_FALSE(bench.board().selected());
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadStatus,
                         testing::Values(StatusCase{"Ready55", 0x55, "", false},
                                         StatusCase{"Abort2A", 0x2A, "Abort comand", true},
                                         StatusCase{"WaitD9", 0xD9, "WAIT", true},
                                         StatusCase{"Unknown05", 0x05, "Unknow errors  5", true}));

TEST(LoadStatus, TheFirstOfTheTwoStatusReadsIsDiscarded) {
  sim::BoardOptions board;
  board.load_first_reply = 0xFF;  // no load: the reads after the first give FF, then the status
  board.load_status = 0x52;
  LoadBench bench(board);
  EXPECT_EQ(pcb_load(kLoadAddress, kNumber, kRevision), 0);
  const Trace& trace = bench.machine->bus.trace();
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace[trace.size() - 3], r(kDefaultBase + kLink, 0xFF));
  EXPECT_EQ(trace[trace.size() - 2], r(kDefaultBase + kLink, 0x52));
  EXPECT_EQ(trace.back(), w(kDefaultBase + kDev, kRelease));
}

struct TimeOutCase {
  const char* name;
  sim::BoardOptions board;
};
void PrintTo(const TimeOutCase& c, std::ostream* out) {
  *out << c.name;
}

sim::BoardOptions silent() {
  sim::BoardOptions b;
  b.silent = true;
  return b;
}
sim::BoardOptions ack_stuck() {
  sim::BoardOptions b;
  b.ack_stuck = true;
  return b;
}

class LoadTimeOut : public testing::TestWithParam<TimeOutCase> {};

TEST_P(LoadTimeOut, ShowsTheAbortPromptWaitsForAKeyAndReturnsOne) {
  LoadBench bench(GetParam().board);
  bench.machine->keys.push('q');

  uint16_t result = 9;
  const sim::RunResult run =
      bench.machine->run_installed([&] { result = pcb_load(kLoadAddress, kNumber, kRevision); });

  EXPECT_FALSE(run.ended);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(bench.machine->keys.remaining(), 0u);
  EXPECT_EQ(screen_text(36, 17, 9), "Time out ");
  EXPECT_EQ(screen_text(36, 19, 27), "\x92\x85\x91\x92 ABORT   \x82\x9B\x95\x8E\x84 - <ESC> ");
  std::string utf8;
  for (char ch : screen_text(36, 19, 26)) utf8 += platform::cp866_to_utf8(ch);
  EXPECT_EQ(utf8, "ТЕСТ ABORT   ВЫХОД - <ESC>");
  // Nothing after the frame: no notice, no set-up, no status.
  EXPECT_EQ(screen_text(36, 3, 45), std::string(45, ' '));
  EXPECT_EQ(bench.configures_inside(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadTimeOut,
                         testing::Values(TimeOutCase{"SilentBoard", silent()},
                                         TimeOutCase{"AckStuck", ack_stuck()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PcbLoad, NoLoadAddressTouchesNothing) {
  LoadBench bench;
  const uint64_t generation = platform::screen().generation();
  EXPECT_EQ(pcb_load(0xFFFE, kNumber, 0), 0);
  EXPECT_TRUE(bench.machine->bus.trace().empty());
  EXPECT_EQ(bench.load_delay_ms(), 0u);
  EXPECT_EQ(platform::screen().generation(), generation);
}

}  // namespace
