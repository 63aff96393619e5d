/*
 * Reads the board's counter through the task-file ports and builds timed waits on it. A wait
 * restarts the counter, then takes readings until one reaches the wanted units. The wait gives
 * await no budget, so StallWatch alone ends it when the counter stands still.
 */
#include "card/card_timer.h"

#include "card/await.h"
#include "card/card_constants.h"
#include "card/pcb_control.h"
#include "card/task_file.h"
#include "platform/services.h"

namespace {

// Card timer: the reading is count x 8 / 1000.
namespace card_timer_scale {
constexpr uint32_t kValuePerCount = 8;
constexpr uint32_t kValuePerUnit = 1000;
}  // namespace card_timer_scale

constexpr uint32_t kNibble = 4, kBits11to4 = 4, kBits19to12 = 12, kBits27to20 = 20;

uint8_t read_count_byte(uint16_t reg) {
  return hw_in8(task_file_port(reg));
}

// The readings of one wait, watched for a timer that has stopped: the wait's bound.
class StallWatch {
 public:
  // True once `reading` has stood unchanged for the stall bound.
  bool stalled(uint16_t reading) {
    // Any change, and the first reading, sets the run back to zero.
    unchanged_ = seen_ && reading == last_ ? unchanged_ + 1 : 0;
    seen_ = true;
    last_ = reading;
    return unchanged_ >= kTimerStallReadings;
  }

 private:
  bool seen_ = false;
  uint16_t last_ = 0;
  uint32_t unchanged_ = 0;
};

}  // namespace

void card_timer_restart() {
  pcb_timer_clear();
  pcb_timer_hold(0);
}

uint16_t card_timer_read() {
  // The hold spans all four byte reads, so that they belong to one count.
  pcb_timer_hold(1);
  pcb_select();
  const uint32_t low = read_count_byte(task_file::kCountBits3to0);
  const uint32_t mid_low = read_count_byte(task_file::kCountBits11to4);
  const uint32_t mid_high = read_count_byte(task_file::kCountBits19to12);
  const uint32_t high = read_count_byte(task_file::kCountBits27to20);
  pcb_release();
  pcb_timer_hold(0);
  // The low byte carries its four bits in the high nibble. Bytes 0xD0, 0x07, 0, 0 give 0x7D = 125
  // counts, hence 1000 / 1000 = 1 unit.
  const uint32_t count = (low >> kNibble) | (mid_low << kBits11to4) | (mid_high << kBits19to12) |
                         (high << kBits27to20);
  // A 28-bit count times 8 still fits in 32 bits.
  const uint32_t value = count * card_timer_scale::kValuePerCount;
  return static_cast<uint16_t>(value / card_timer_scale::kValuePerUnit);
}

void card_timer_wait(uint16_t units) {
  card_timer_restart();
  StallWatch watch;
  await(
      kAwaitUnbounded,
      [&] {
        const uint16_t reading = card_timer_read();
        return reading >= units || watch.stalled(reading);
      },
      [](uint32_t) {});
}
