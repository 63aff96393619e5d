// The board's end of the bit-serial link in base+7: the host drives a data and a clock line, the
// board takes the data bit at each rising clock, most significant bit first, and answers every
// clock edge on its acknowledge line once its firmware has seen the edge, a short while later.
// While the firmware works out a frame's status it holds the acknowledge low.
#pragma once

#include <cstdint>

namespace sim {

class BoardLink {
 public:
  // What one write of the lines did.
  struct Written {
    bool early = false;           // a line changed before the previous clock edge was acknowledged
    bool data_with_rise = false;  // the data line changed in the same write as the rising clock
    bool byte_done = false;
    uint8_t byte = 0;  // the completed byte, when byte_done
  };

  // `ack_latency_ns`: how long the firmware takes to notice a clock edge and mirror it.
  explicit BoardLink(uint64_t ack_latency_ns) : ack_latency_ns_(ack_latency_ns) {}

  // The host sets the lines to `data` and `clock` at `now_ns`.
  Written write(bool data, bool clock, uint64_t now_ns);
  // The acknowledge line as the host reads it at `now_ns`.
  bool ack(uint64_t now_ns) const {
    if (now_ns >= busy_from_ns_ && now_ns < busy_until_ns_) return false;
    return mirrored(now_ns);
  }
  // When the last clock edge is acknowledged.
  uint64_t edge_acknowledged_ns() const { return edge_ns_ + ack_latency_ns_; }
  // The firmware is busy from `from_ns` to `until_ns`: the acknowledge reads low meanwhile.
  void busy(uint64_t from_ns, uint64_t until_ns) {
    busy_from_ns_ = from_ns;
    busy_until_ns_ = until_ns;
  }
  // A new selection: the bits of an unfinished byte are lost.
  void drop_partial_byte() {
    bits_ = 0;
    shift_ = 0;
  }

 private:
  static constexpr int kBitsPerByte = 8;

  // The clock as the firmware has seen it.
  bool mirrored(uint64_t now_ns) const {
    if (any_edge_ && now_ns < edge_acknowledged_ns()) return ack_before_;
    return clock_;
  }

  uint64_t ack_latency_ns_;
  bool data_ = false;
  bool clock_ = false;
  // The acknowledge follows the clock: `ack_before_` until the edge at `edge_ns_` is seen.
  bool ack_before_ = false;
  uint64_t edge_ns_ = 0;
  bool any_edge_ = false;
  uint64_t busy_from_ns_ = 0;
  uint64_t busy_until_ns_ = 0;
  int bits_ = 0;
  uint8_t shift_ = 0;
};

}  // namespace sim
