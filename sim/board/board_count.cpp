/*
 * Moves the count between running, held and cleared by banking elapsed time and noting when it
 * resumes, so no single count has to be simulated.
 */
#include "sim/board/board_count.h"

namespace sim {

void BoardCount::hold(bool on, uint64_t now_ns) {
  if (on && !held_) latched_ = count(now_ns);
  if (hold_ == CountHold::kFrozen) {
    // During a clear nothing is banked, because the count stands at zero until the clear ends.
    if (on && !held_ && !clearing_) counted_ns_ += now_ns - running_since_ns_;
    if (!on && held_) running_since_ns_ = now_ns;
  }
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

}  // namespace sim
