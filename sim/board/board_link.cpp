/*
 * Checks one write of both lines against the last edge's acknowledge and shifts in a bit when the
 * clock rises.
 */
#include "sim/board/board_link.h"

namespace sim {

BoardLink::Written BoardLink::write(bool data, bool clock, uint64_t now_ns) {
  Written out;
  const bool acknowledged = !any_edge_ || now_ns >= edge_acknowledged_ns();
  out.early = !acknowledged && (data != data_ || clock != clock_);
  if (clock != clock_) {
    // Comes before edge_ns_ and clock_ change, since mirrored() works out the present level from
    // their old values.
    ack_before_ = mirrored(now_ns);
    edge_ns_ = now_ns;
    any_edge_ = true;
  }
  if (clock && !clock_) {
    out.data_with_rise = data != data_;
    shift_ = static_cast<uint8_t>(shift_ << 1 | (data ? 1 : 0));
    if (++bits_ == kBitsPerByte) {
      out.byte_done = true;
      out.byte = shift_;
      bits_ = 0;
      shift_ = 0;
    }
  }
  data_ = data;
  clock_ = clock;
  return out;
}

}  // namespace sim
