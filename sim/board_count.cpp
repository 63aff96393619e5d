#include "sim/board_count.h"

namespace sim {

namespace {
constexpr int kLowNibbleShift = 4;  // count bits 3..0 stand in bits 7..4 of their byte
constexpr uint32_t kLowNibble = 0x0F;
constexpr int kShiftOf[] = {0, 4, 12, 20};  // where each read-out byte starts in the count
}  // namespace

uint32_t BoardCount::count(uint64_t now_ns) const {
  if (stuck_) return stuck_count_ & kMask;
  if (clearing_) return 0;
  const uint64_t ns = counted_ns_ + (held_ ? 0 : now_ns - running_since_ns_);
  return static_cast<uint32_t>(ns / kNsPerCount) & kMask;
}

void BoardCount::hold(bool on, uint64_t now_ns) {
  if (on && !held_ && !clearing_) counted_ns_ += now_ns - running_since_ns_;
  if (!on && held_) running_since_ns_ = now_ns;
  held_ = on;
}

void BoardCount::clear(uint64_t now_ns) {
  counted_ns_ = 0;
  running_since_ns_ = now_ns;
  clearing_ = true;
}

void BoardCount::end_clear(uint64_t now_ns) {
  if (clearing_) running_since_ns_ = now_ns;
  clearing_ = false;
}

BoardCount::Read BoardCount::read(Byte byte, uint64_t now_ns) {
  Read out;
  const uint32_t c = count(now_ns);
  if (byte == Byte::kBits3to0) {
    out.value = static_cast<uint8_t>((c & kLowNibble) << kLowNibbleShift);
    next_ = Byte::kBits11to4;
    return out;
  }
  out.value = static_cast<uint8_t>(c >> kShiftOf[static_cast<int>(byte)]);
  out.out_of_order = byte != next_;
  out.while_running = !held_;
  next_ = byte == Byte::kBits27to20 || out.out_of_order
              ? Byte::kNone
              : static_cast<Byte>(static_cast<int>(byte) + 1);
  return out;
}

}  // namespace sim
