// The board's free-running count: 28 bits at 125 counts to the millisecond, stopped by the hold
// and held at zero by the clear (0x51) until the clear ends (0x57). The host reads it one byte at a time while it is held, in
// the one order the board's read-out latch steps through: bits 3 to 0 (in base+3), then 11 to 4,
// 19 to 12 and 27 to 20.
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

  uint32_t count(uint64_t now_ns) const;
  bool held() const { return held_; }
  void hold(bool on, uint64_t now_ns);
  void clear(uint64_t now_ns);
  void end_clear(uint64_t now_ns);

  // One byte of the read-out. The low byte starts it (and is also read on its own, for the
  // acknowledge beside it); each further byte must follow the one before it.
  Read read(Byte byte, uint64_t now_ns);
  // Any other access to the board breaks off a read-out.
  void break_readout() { next_ = Byte::kNone; }

 private:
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
