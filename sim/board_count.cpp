/*
 * Zeroes the accumulated running time, then restarts it from when a clear ends.
 */
#include "sim/board_count.h"

namespace sim {

void BoardCount::clear(uint64_t now_ns) {
  counted_ns_ = 0;
  running_since_ns_ = now_ns;
  clearing_ = true;
}

void BoardCount::end_clear(uint64_t now_ns) {
  if (clearing_) running_since_ns_ = now_ns;
  clearing_ = false;
}

}  // namespace sim
