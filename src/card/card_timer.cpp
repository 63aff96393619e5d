#include "card/card_timer.h"

#include "card/card_regs.h"
#include "card/pcb_control.h"
#include "card/task_file_ports.h"
#include "platform/services.h"

namespace {

constexpr uint32_t kNibble = 4, kBits11to4 = 4, kBits19to12 = 12, kBits27to20 = 20;

uint8_t read_back(uint16_t offset_from_status) {
  return hw_in8(static_cast<uint16_t>(task_file_ports.status_port - offset_from_status));
}

}  // namespace

void card_timer_restart() {
  pcb_timer_clear();
  pcb_timer_hold(0);
}

uint16_t card_timer_read() {
  pcb_timer_hold(1);
  pcb_select();
  const uint32_t low = read_back(timer_port::kCountBits3to0);
  const uint32_t mid_low = read_back(timer_port::kCountBits11to4);
  const uint32_t mid_high = read_back(timer_port::kCountBits19to12);
  const uint32_t high = read_back(timer_port::kCountBits27to20);
  pcb_release();
  pcb_timer_hold(0);
  const uint32_t count = (low >> kNibble) | (mid_low << kBits11to4) | (mid_high << kBits19to12) |
                         (high << kBits27to20);
  const uint32_t value = count * card_timer_scale::kValuePerCount;
  return static_cast<uint16_t>(value / card_timer_scale::kValuePerUnit);
}

void card_timer_wait(uint16_t units) {
  card_timer_restart();
  uint16_t last = card_timer_read();
  uint32_t unchanged = 0;
  while (last < units && unchanged < kTimerStallReadings) {
    const uint16_t reading = card_timer_read();
    unchanged = reading == last ? unchanged + 1 : 0;
    last = reading;
  }
}
