// The board's free-running count: 28 bits at 125 counts to the millisecond, held at zero by the
// clear (0x51) until the clear ends (0x57). The hold (0x59 on, 0x5F off) either stops the count
// or, on a latch-only board, freezes only what the read-out latch shows while the count runs on.
// The host reads it one byte at a time while it is held: bits 3 to 0 (in base+3), then 11 to 4,
// 19 to 12 and 27 to 20; a latch that steps through its bytes gives them only in that order.
#pragma once

#include <cstdint>

#include "sim/board/board_options.h"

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

  explicit BoardCount(const BoardOptions& options)
      : hold_(options.count_hold),
        in_order_(options.readout_in_order),
        stuck_(options.timer_stuck),
        stuck_count_(options.stuck_count) {}

  // The count as it stands (a latch-only board's runs on while held).
  uint32_t count(uint64_t now_ns) const {
    if (stuck_) return stuck_count_ & kMask;
    if (clearing_) return 0;
    const bool stopped = held_ && hold_ == CountHold::kFrozen;
    const uint64_t ns = counted_ns_ + (stopped ? 0 : now_ns - running_since_ns_);
    return static_cast<uint32_t>(ns / kNsPerCount) & kMask;
  }
  bool held() const { return held_; }
  void hold(bool on, uint64_t now_ns);
  void clear(uint64_t now_ns);
  void end_clear(uint64_t now_ns);

  // One byte of the read-out. The low byte starts it (and is also read on its own, for the
  // acknowledge beside it); each further byte must follow the one before it when the latch steps.
  Read read(Byte byte, uint64_t now_ns) {
    Read out;
    const uint32_t c = shown(now_ns);
    if (byte == Byte::kBits3to0) {
      out.value = static_cast<uint8_t>((c & kLowNibble) << kLowNibbleShift);
      next_ = Byte::kBits11to4;
      return out;
    }
    out.value = static_cast<uint8_t>(c >> kShiftOf[static_cast<int>(byte)]);
    const bool in_turn = byte == next_;
    out.out_of_order = in_order_ && !in_turn;
    out.while_running = !held_;
    next_ = byte == Byte::kBits27to20 || !in_turn ? Byte::kNone
                                                  : static_cast<Byte>(static_cast<int>(byte) + 1);
    return out;
  }
  // Any other access to the board breaks off a read-out.
  void break_readout() { next_ = Byte::kNone; }

 private:
  static constexpr int kLowNibbleShift = 4;  // count bits 3..0 stand in bits 7..4 of their byte
  static constexpr uint32_t kLowNibble = 0x0F;
  static constexpr int kShiftOf[] = {0, 4, 12, 20};  // where each read-out byte starts in the count

  // What the read-out shows: the latched count while a latch-only board is held.
  uint32_t shown(uint64_t now_ns) const {
    return held_ && hold_ == CountHold::kLatchOnly ? latched_ : count(now_ns);
  }

  CountHold hold_;
  bool in_order_;
  bool stuck_;
  uint32_t stuck_count_;
  // Running time accumulated up to the last stop, and since when it runs again.
  bool held_ = false;
  bool clearing_ = false;
  uint64_t counted_ns_ = 0;
  uint64_t running_since_ns_ = 0;
  uint32_t latched_ = 0;     // a latch-only board's read-out, taken at the hold
  Byte next_ = Byte::kNone;  // the byte the read-out latch gives next
};

}  // namespace sim
