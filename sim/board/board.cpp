/*
 * Turns the host's register accesses into work for the line drivers, the count, the link and the
 * firmware, all timed by one virtual clock that is read at each access. Selects, reads and link
 * writes are first checked for control bytes still waiting for their release, and then against the
 * drivers' settling and the load. A link write that passes moves the link by one line change. When
 * that completes a byte, the firmware takes the byte and may give back a status time, during which
 * the link is busy. Broken rules go to the monitor, and in many cases the access still takes
 * effect.
 */
#include "sim/board/board.h"

#include <cassert>
#include <string>

#include "sim/board/board_rules.h"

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
constexpr uint8_t kClearEnd = 0x57;
}  // namespace control_byte

namespace link_line {
constexpr uint8_t kData = 0x01;
constexpr uint8_t kClock = 0x02;
constexpr uint8_t kFixed = 0x04;  // every link byte the board takes has this bit set, no other
}  // namespace link_line

constexpr uint8_t kAck = 0x01;
constexpr uint8_t kUndrivenLowBits = 0x0E;
// How long the acknowledge of a frame's last edge stands before the firmware lowers it to work out
// the frame's status.
constexpr uint64_t kAckBeforeStatusNs = 10 * VirtualClock::kNsPerUs;

std::string reg_text(uint8_t r) {
  return "base+" + std::to_string(r);
}

}  // namespace

// The firmware keeps references to both monitors. They are declared before it in the class, so
// they are built first and outlive it.
ControllerBoard::ControllerBoard(VirtualClock& clock, const BoardOptions& options)
    : clock_(clock),
      options_(options),
      monitor_(clock, "board"),
      mismatches_(clock, "board"),
      link_(options.timing.ack_latency_ns),
      count_(options),
      firmware_(options_, monitor_, mismatches_),
      lines_(options.timing.drivers_settle_ms * VirtualClock::kNsPerMs) {}

void ControllerBoard::select() {
  check_control_frame_closed("select");
  accessed(Access::kSelect);
  // Writing 0x10 again while the board is selected is not a new selection: a half-sent byte and
  // the frame under way carry on.
  if (!selected_) {
    link_.drop_partial_byte();
    firmware_.selected();
  }
  selected_ = true;
}

// Called from accessed() while the drivers are still settling, so the unsigned difference cannot
// wrap. It records the access but does not refuse it.
void ControllerBoard::drivers_not_settled(uint64_t now_ns) {
  monitor_.record(board_rule::kTrafficAfter87,
                  std::to_string((lines_.drivers_settled_ns() - now_ns) / VirtualClock::kNsPerUs) +
                      " us before the line drivers switched on by 0x87 have settled");
}

// A negative `reg` means that the access has no register to name, as for a select or a link write.
void ControllerBoard::control_frame_open(const char* access, int reg) {
  monitor_.record(board_rule::kControlFrameOpen,
                  std::string(access) +
                      (reg < 0 ? "" : " of " + reg_text(static_cast<uint8_t>(reg))) +
                      " before the release of control byte " + hex_byte(last_control_));
  // Cleared so that one forgotten release is recorded once and not again at each later access; the
  // next control byte sets it again.
  control_open_ = false;
}

// Inline: four of every twelve port accesses in a run are reads of the count.
inline uint8_t ControllerBoard::read_count(BoardCount::Byte byte, uint8_t r) {
  const BoardCount::Read got = count_.read(byte, clock_.now_ns());
  // A refused read is recorded, yet the host still gets the byte.
  if (got.out_of_order || got.while_running)
    count_read_refused(got.out_of_order, got.while_running, r);
  return got.value;
}

uint8_t ControllerBoard::read(uint8_t r) {
  assert(selected_);
  check_control_frame_closed("read", r);
  // The result is not used: a read at a forbidden time is recorded and then answered like any
  // other.
  accessed(r == reg::kLink ? Access::kReplyRead : Access::kOther);
  switch (r) {
    case reg::kCountLow: {
      // A stuck acknowledge wins over a silent board; otherwise a silent board shows 0.
      const bool ack = options_.ack_stuck || (!options_.silent && link_.ack(clock_.now_ns()));
      // With a low count nibble of 5 and the acknowledge up this is 0x50 | 0x0E | 0x01 = 0x5F;
      // without the acknowledge it is 0x5E.
      return static_cast<uint8_t>(read_count(BoardCount::Byte::kBits3to0, r) | kUndrivenLowBits |
                                  (ack ? kAck : 0));
    }
    case reg::kCountBits11to4:
      return read_count(BoardCount::Byte::kBits11to4, r);
    case reg::kCountBits19to12:
      return read_count(BoardCount::Byte::kBits19to12, r);
    case reg::kCountBits27to20:
      return read_count(BoardCount::Byte::kBits27to20, r);
    case reg::kLink:
      // Reading a reply between two count bytes ends the read-out, so the host has to start again
      // at base+3.
      count_.break_readout();
      return firmware_.read_reply(clock_.now_ns());
    default:
      count_.break_readout();
      return kUndriven;
  }
}

void ControllerBoard::count_read_refused(bool out_of_order, bool while_running, uint8_t r) {
  if (out_of_order) {
    monitor_.record(board_rule::kCountOutOfOrder,
                    reg_text(r) + " read out of the order base+3, base+6, base+5, base+4");
  }
  if (while_running) {
    monitor_.record(board_rule::kCountWhileRunning, reg_text(r) + " read while the count runs");
  }
}

void ControllerBoard::write(uint8_t r, uint8_t value) {
  assert(selected_);
  count_.break_readout();
  // Branches off before the general check because link() makes its own as a link write, which the
  // load refuses at times when it lets other accesses pass.
  if (r == reg::kLink) {
    link(value);
    return;
  }
  accessed(Access::kOther);
  if (r == reg::kCountLow) control(value);
}

void ControllerBoard::control(uint8_t value) {
  if (options_.record_control_bytes) control_bytes_.push_back(value);
  // Stays set until the device register is written with another value or a forgotten release is
  // recorded.
  control_open_ = true;
  last_control_ = value;
  const uint64_t now = clock_.now_ns();
  // The lines see every control byte; the switch below picks out just the four that act on the
  // count.
  lines_.control(value, now);
  switch (value) {
    case control_byte::kHoldOn:
      count_.hold(true, now);
      break;
    case control_byte::kHoldOff:
      count_.hold(false, now);
      break;
    case control_byte::kClear:
      count_.clear(now);
      break;
    case control_byte::kClearEnd:
      count_.end_clear(now);
      break;
    default:
      break;
  }
}

// The host drives clock and data; the board takes a bit at each rising clock and acknowledges
// each edge a little later.
void ControllerBoard::link(uint8_t value) {
  // Comes before all checks, so a dead board records no link violations either.
  if (options_.silent) return;
  check_control_frame_closed("link write");
  // From here to the format check, a refused byte returns before link_.write(), so the link never
  // sees its clock edge or data bit.
  if (!accessed(Access::kLinkWrite)) return;
  if (!lines_.link_on()) {
    monitor_.record(board_rule::kLinkDisabled,
                    "base+7 " + hex_byte(value) + " with the link switched off (no 0x9F)");
    return;
  }
  if (const std::string missing = lines_.not_set_for_link(); !missing.empty()) {
    monitor_.record(board_rule::kLinkLinesNotSet, "base+7 " + hex_byte(value) + ": " + missing);
    return;
  }
  // With data and clock masked out exactly 0x04 must remain: 0x07 passes, while 0x0E leaves 0x0C
  // and is refused.
  if ((value & ~(link_line::kData | link_line::kClock)) != link_line::kFixed) {
    monitor_.record(board_rule::kMalformedLinkByte,
                    "base+7 " + hex_byte(value) + ", the link takes 0x04 to 0x07");
    return;
  }
  const BoardLink::Written w = link_.write((value & link_line::kData) != 0,
                                           (value & link_line::kClock) != 0, clock_.now_ns());
  // The link has already taken this write; these two findings are recorded without undoing it.
  if (w.early) {
    monitor_.record(board_rule::kEdgeBeforeAck,
                    "base+7 " + hex_byte(value) + " before the last clock edge was acknowledged");
  }
  if (w.data_with_rise) {
    monitor_.record(board_rule::kDataWithRisingClock,
                    "base+7 " + hex_byte(value) + " changed the data bit with the rising clock");
  }
  if (!w.byte_done) return;
  const uint64_t status_ns = firmware_.byte_received(w.byte, clock_.now_ns());
  // A nonzero time comes back just for the byte that ends a command frame. The link is then busy
  // from 10 us after that byte's last edge was acknowledged until the status is ready.
  if (status_ns != 0) link_.busy(link_.edge_acknowledged_ns() + kAckBeforeStatusNs, status_ns);
}

// Joins the frames in the order sent; the borders between selections are lost.
std::vector<uint8_t> ControllerBoard::received_bytes() const {
  std::vector<uint8_t> all;
  for (const std::vector<uint8_t>& frame : frames())
    all.insert(all.end(), frame.begin(), frame.end());
  return all;
}

}  // namespace sim
