// The board's free-running count: 28 bits at 125 counts to the millisecond, stopped by the hold
// and held at zero by the clear (0x51) until the clear ends (0x57). The host reads it one byte at a
// time while it is held, in the one order the board's read-out latch steps through: bits 3 to 0 (in
// base+3), then 11 to 4, 19 to 12 and 27 to 20.
#pragma once

#include <cstdint>

namespace sim {

class BoardCount {
 public:
  static constexpr uint64_t kNsPerCount = 8000;  // 125 counts, one timer unit, are 1 ms
  static constexpr uint32_t kMask = 0x0FFFFFFF;  // 28 bits

  // The bytes of the read-out, in the order the latch gives them.
  enum class Byte : uint8_t { kBits3to0, kBits11to4, kBits19to12, kBits27to20, kNone };

  struct Read {
    uint8_t value = 0;  // kBits3to0: the count's low nibble in bits 7..4, bits 3..0 clear
    bool out_of_order = false;
    bool while_running = false;
  };

  // A stuck count shows `stuck_count` whatever the hold and the clear do.
  BoardCount(bool stuck, uint32_t stuck_count) : stuck_(stuck), stuck_count_(stuck_count) {}

  uint32_t count(uint64_t now_ns) const {
    if (stuck_) return stuck_count_ & kMask;
    if (clearing_) return 0;
    const uint64_t ns = counted_ns_ + (held_ ? 0 : now_ns - running_since_ns_);
    return static_cast<uint32_t>(ns / kNsPerCount) & kMask;
  }
  bool held() const { return held_; }
  void hold(bool on, uint64_t now_ns) {
    if (on && !held_ && !clearing_) counted_ns_ += now_ns - running_since_ns_;
    if (!on && held_) running_since_ns_ = now_ns;
    held_ = on;
  }
  void clear(uint64_t now_ns);
  void end_clear(uint64_t now_ns);

  // One byte of the read-out. The low byte starts it (and is also read on its own, for the
  // acknowledge beside it); each further byte must follow the one before it.
  Read read(Byte byte, uint64_t now_ns) {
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
  // Any other access to the board breaks off a read-out.
  void break_readout() { next_ = Byte::kNone; }

 private:
  static constexpr int kLowNibbleShift = 4;  // count bits 3..0 stand in bits 7..4 of their byte
  static constexpr uint32_t kLowNibble = 0x0F;
  static constexpr int kShiftOf[] = {0, 4, 12, 20};  // where each read-out byte starts in the count

  bool stuck_;
  uint32_t stuck_count_;
  // Running time accumulated up to the last hold, and since when it runs again.
  bool held_ = false;
  bool clearing_ = false;
  uint64_t counted_ns_ = 0;
  uint64_t running_since_ns_ = 0;
  Byte next_ = Byte::kNone;  // the byte the read-out latch gives next
};

}  // namespace sim
