/*
 * Models a board with a free-running counter and a two-wire serial link, reached through registers
 * while the device register holds its select value. The counter is worked out from the virtual
 * clock when it is read, and control bytes hold, release or clear it. Bits clocked in over the
 * link gather into bytes and frames, and the frames decide what later reads of the link register
 * return. The caller reports device-register writes through device_written first, as read and
 * write assert that the board is selected.
 */
#include "sim/board.h"

#include <cassert>

namespace sim {

namespace {

namespace reg {
constexpr uint8_t kCountLow = 3;  // count bits 3..0 in 7..4, undriven bits 3..1, ack in bit 0
constexpr uint8_t kCountBits27to20 = 4;
constexpr uint8_t kCountBits19to12 = 5;
constexpr uint8_t kCountBits11to4 = 6;
constexpr uint8_t kLink = 7;
}  // namespace reg

namespace control_byte {
constexpr uint8_t kHoldOn = 0x59;
constexpr uint8_t kHoldOff = 0x5F;
constexpr uint8_t kClear = 0x51;
}  // namespace control_byte

namespace link_line {
constexpr uint8_t kData = 0x01;
constexpr uint8_t kClock = 0x02;
}  // namespace link_line

// Where the count's bits stand in the registers.
constexpr uint32_t kLowNibble = 0x0F;
constexpr int kLowNibbleShift = 4;  // count bits 3..0 go to bits 7..4 of base+3
constexpr int kBits11to4 = 4, kBits19to12 = 12, kBits27to20 = 20;

constexpr uint8_t kAck = 0x01;
constexpr uint8_t kUndrivenLowBits = 0x0E;
constexpr int kBitsPerByte = 8;

// Byte positions inside a frame.
constexpr size_t kCommandByte = 0;
constexpr size_t kOperandByte = 1;
constexpr size_t kLoadNumber = 1, kLoadRevision = 2, kLoadAddressHigh = 3, kLoadAddressLow = 4;

}  // namespace

ControllerBoard::ControllerBoard(VirtualClock& clock, const BoardOptions& options)
    : clock_(clock), options_(options), reply_(options.power_on_reply) {}

void ControllerBoard::device_written(uint8_t value) {
  const bool was_selected = selected_;
  selected_ = value == kSelectValue;
  // Only a change to selected starts a new frame; writing the select value again leaves a
  // half-received byte and the open frame as they are.
  if (selected_ && !was_selected) {
    bits_ = 0;
    shift_ = 0;
    frame_open_ = false;
  }
}

uint32_t ControllerBoard::count() const {
  if (options_.timer_stuck) return options_.stuck_count & kCountMask;
  // counted_ns_ holds the runs ended by a hold, and the current run is added while the counter is
  // not held. Runs of 300 ns and 200 ns around a hold make 500 ns, whatever the hold lasted.
  // Dividing the sum keeps the fractions of a count that each run leaves.
  const uint64_t ns = counted_ns_ + (held_ ? 0 : clock_.now_ns() - running_since_ns_);
  return static_cast<uint32_t>(ns / kNsPerCount) & kCountMask;
}

uint8_t ControllerBoard::read(uint8_t r) {
  assert(selected_);
  // Sampled anew at each read, so the four count registers are sure to belong together only while
  // the counter is held. A count of 0x1234567 reads as 0x12, 0x34 and 0x56 from the upper three,
  // with 7 in the high nibble of the lowest.
  const uint32_t c = count();
  switch (r) {
    case reg::kCountLow: {
      const bool ack = options_.ack_stuck || (!options_.silent && ack_);
      return static_cast<uint8_t>((c & kLowNibble) << kLowNibbleShift | kUndrivenLowBits |
                                  (ack ? kAck : 0));
    }
    case reg::kCountBits11to4:
      return static_cast<uint8_t>(c >> kBits11to4);
    case reg::kCountBits19to12:
      return static_cast<uint8_t>(c >> kBits19to12);
    case reg::kCountBits27to20:
      return static_cast<uint8_t>(c >> kBits27to20);
    case reg::kLink:
      return reply();
    default:
      return kUndriven;
  }
}

void ControllerBoard::write(uint8_t r, uint8_t value) {
  assert(selected_);
  if (r == reg::kCountLow) control(value);
  if (r == reg::kLink) link(value);
}

void ControllerBoard::control(uint8_t value) {
  if (options_.record_control_bytes) control_bytes_.push_back(value);
  const uint64_t now = clock_.now_ns();
  switch (value) {
    case control_byte::kHoldOn:
      // A repeated hold must add nothing, or the same run would be counted twice.
      if (!held_) counted_ns_ += now - running_since_ns_;
      held_ = true;
      break;
    case control_byte::kHoldOff:
      // Only a held counter gets a new start time; resetting it on a running one would lose the
      // time since its last start.
      if (held_) running_since_ns_ = now;
      held_ = false;
      break;
    case control_byte::kClear:
      // Clearing leaves held_ alone: a held counter stays at 0 until it is released.
      counted_ns_ = 0;
      running_since_ns_ = now;
      break;
    default:
      break;
  }
}

// The host drives clock and data; a bit is taken at each rising clock, and the acknowledge
// follows the clock line, so the host sees its own edge answered.
void ControllerBoard::link(uint8_t value) {
  if (options_.silent) return;
  const bool clock_high = (value & link_line::kClock) != 0;
  if (clock_high && !clock_high_) {
    // Most significant bit first: 1,0,1,1,0,0,1,0 gives 0xB2. Writing the same clock level again
    // takes no bit.
    shift_ = static_cast<uint8_t>(shift_ << 1 | (value & link_line::kData));
    if (++bits_ == kBitsPerByte) {
      byte_received(shift_);
      bits_ = 0;
      shift_ = 0;
    }
  }
  clock_high_ = clock_high;
  ack_ = clock_high;
}

void ControllerBoard::byte_received(uint8_t value) {
  // The frame is made at its first byte, so a selection that sends nothing leaves no empty frame.
  if (!frame_open_) {
    frames_.emplace_back();
    frame_open_ = true;
  }
  std::vector<uint8_t>& frame = frames_.back();
  frame.push_back(value);
  const size_t at = frame.size() - 1;
  // The first byte settles the kind of frame. A load leaves reply_ alone and takes effect at its
  // last byte; other commands set a reply after the command byte and another after the operand.
  const bool load = frame[kCommandByte] == kLoadCommand;
  if (load && at + 1 == kLoadFrameBytes) {
    loads_.push_back(Load{
        frame[kLoadNumber], frame[kLoadRevision],
        static_cast<uint16_t>(frame[kLoadAddressHigh] << kBitsPerByte | frame[kLoadAddressLow])});
    phase_ = Phase::kLoading;
    load_reads_ = 0;
  } else if (!load && at == kCommandByte) {
    reply_ = options_.command_reply;
  } else if (!load && at == kOperandByte) {
    reply_ = options_.command_status;
  }
}

uint8_t ControllerBoard::reply() {
  if (phase_ != Phase::kLoading) return reply_;
  // Each read moves the load on. With load_busy_polls at 2, three reads give load_first_reply, the
  // fourth gives kLoadDone, and later ones give load_status.
  if (load_reads_ <= options_.load_busy_polls) {
    ++load_reads_;
    return options_.load_first_reply;
  }
  phase_ = Phase::kIdle;
  reply_ = options_.load_status;
  return kLoadDone;
}

std::vector<uint8_t> ControllerBoard::received_bytes() const {
  std::vector<uint8_t> all;
  for (const std::vector<uint8_t>& frame : frames_)
    all.insert(all.end(), frame.begin(), frame.end());
  return all;
}

}  // namespace sim
