#include "sim/board/card_personalities.h"

namespace sim::card_personality {

namespace {

constexpr uint64_t kNsPerMs = VirtualClock::kNsPerMs;
constexpr uint64_t kUsPerMs = 1000;

}  // namespace

void count_frozen(MachineOptions& options) {
  options.board.count_hold = CountHold::kFrozen;
  options.board.readout_in_order = false;
}

void latch_only(MachineOptions& options) {
  options.board.count_hold = CountHold::kLatchOnly;
  options.board.readout_in_order = true;
}

void board_fast(MachineOptions& options) {
  BoardTiming& t = options.board.timing;
  t.ack_latency_ns = VirtualClock::kPortAccessNs;
  t.command_reply_us = 10;
  t.status_us = 10;
  t.load_reply_ms = 1;
  t.check_set_up_ms = 100;
  t.revision_zero_ms = 1000;
  t.drivers_settle_ms = 10;
  t.poll_gap_ms = 10;
  options.board.load_ms = 20;  // still loading when the first reply is read, 10 ms on
}

// Where the program's wait is fixed, its length; where it polls, well inside its budget.
void board_slow(MachineOptions& options) {
  BoardTiming& t = options.board.timing;
  t.ack_latency_ns = 50 * kNsPerMs;  // the handshake budget has 160 ms of pauses alone
  t.command_reply_us = 1000;
  t.status_us = 100 * kUsPerMs;  // the same budget, after the program's 1 ms
  t.load_reply_ms = 10;
  t.check_set_up_ms = 890;
  t.revision_zero_ms = 8000;
  t.drivers_settle_ms = 200;
  t.poll_gap_ms = 100;
  options.board.load_ms = 30'000;  // of the load wait's 400 polls 100 ms apart
}

void bios_unassigned(MachineOptions& options) {
  options.card.bios_assigned = false;
}

}  // namespace sim::card_personality
