// A host on the port bus of a simulated machine that speaks to card 0's controller board, each
// step as the board's protocol asks unless a test does otherwise, with this test's own names for
// the board's registers and bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "tests/support/protocol_summary.h"

namespace board_test {

// The task file where the PC's BIOS left card 0, and this test's own names for what the board
// takes there.
constexpr uint16_t kBase = 0xD000;
constexpr uint16_t kCtl = kBase + 3, kMid = kBase + 4, kHigh = kBase + 5, kDev = kBase + 6,
                   kLink = kBase + 7;
constexpr uint8_t kSelect = 0x10, kRelease = 0x00;
constexpr uint8_t kLinesOn = 0x87, kLinkOn = 0x9F, kHoldOn = 0x59, kHoldOff = 0x5F;
constexpr uint8_t kIdle = 0x04, kClock = 0x02, kLineInit = 0x80;
inline constexpr uint8_t kLoadFrame[] = {0x99, 0x03, 0x04, 0x04,
                                         0x00};  // board 3, revision 4, 0x200
constexpr uint8_t kLoading = 0xD9, kLoaded = 0xFF, kReady = 0x50, kGoOn = 0xC0;

// Each step as the board's protocol asks it, unless a test does otherwise.
class BoardHost {
 public:
  explicit BoardHost(const sim::BoardOptions& board = {}) : machine_(options(board)) {}

  static sim::MachineOptions options(const sim::BoardOptions& board) {
    sim::MachineOptions o;
    o.board = board;
    return o;
  }

  void out(uint16_t port, uint8_t value) { machine_.bus.out8(port, value); }
  uint8_t in(uint16_t port) { return machine_.bus.in8(port); }
  void wait_ms(uint64_t ms) { machine_.clock.delay_ms(static_cast<uint16_t>(ms)); }
  void wait_us(uint64_t us) { machine_.clock.advance_ns(us * sim::VirtualClock::kNsPerUs); }

  void control(std::vector<uint8_t> bytes) {
    out(kDev, kSelect);
    for (uint8_t b : bytes) out(kCtl, b);
    out(kDev, kRelease);
  }
  // The line initialisation as the program gives it: the card's 0x80 in base+4, the mode lines,
  // the line drivers switched on and settled, then the link on; the board left selected.
  void link_on() {
    out(kMid, kLineInit);
    for (uint8_t line : {0x18, 0x09, 0x1F, 0x46}) control({line});
    control({0x00, 0x06});
    control({kLinesOn});
    wait_ms(200);
    control({kLinkOn});
    out(kDev, kSelect);
  }
  bool await_ack(bool level) {
    for (int k = 0; k < 100; ++k) {
      if (((in(kCtl)&1) != 0) == level) return true;
    }
    return false;
  }
  // One byte, most significant bit first, each edge awaited.
  void send(uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
      const uint8_t data = (byte >> bit) & 1;
      out(kLink, kIdle);
      await_ack(false);
      out(kLink, kIdle | data);
      out(kLink, kIdle | kClock | data);
      await_ack(true);
    }
  }
  void send_load_frame(const uint8_t (&frame)[5] = kLoadFrame) {
    for (uint8_t b : frame) send(b);
  }
  // The load wait: the first reply 10 ms after the frame, polls 100 ms apart from 100 ms after
  // it; then `settle_ms` (the check of the image) less `short_ms`. Returns the polls that saw
  // the board loading.
  int load_wait(uint64_t short_ms = 0, uint64_t extra_ms = 0) {
    wait_ms(10);
    EXPECT_EQ(in(kLink), kLoading);
    wait_ms(100);
    int polls = 0;
    for (;; ++polls) {
      out(kDev, kSelect);
      if (in(kLink) == kLoaded) break;
      wait_ms(100);
    }
    wait_ms(1000 + 100 * polls + extra_ms - short_ms);
    return polls;
  }
  // The count read out as the board's latch gives it, between a hold on and a hold off.
  void read_count() {
    control({kHoldOn});
    out(kDev, kSelect);
    for (uint16_t port : {kCtl, kDev, kHigh, kMid}) in(port);
    out(kDev, kRelease);
    control({kHoldOff});
  }

  std::vector<std::string> rules() const { return test_support::rule_ids(machine_.violations()); }
  std::vector<std::string> mismatches() const {
    return test_support::rule_ids(machine_.configuration_mismatches());
  }
  const sim::ControllerBoard& board() const { return machine_.cards[0]->board(); }

  sim::Machine machine_;
};

}  // namespace board_test
