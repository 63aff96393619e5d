#include "card/pcb_control.h"

#include "card/card_regs.h"
#include "card/task_file.h"
#include "platform/services.h"

namespace {

bool is_on(uint16_t value) {
  return value == kSwitchOn;
}

// One select/release frame with its control bytes written back to back.
void control_frame(uint8_t first) {
  pcb_select();
  hw_out8(card_port(task_file::kControl), first);
  pcb_release();
}

void control_frame(uint8_t first, uint8_t second) {
  pcb_select();
  hw_out8(card_port(task_file::kControl), first);
  hw_out8(card_port(task_file::kControl), second);
  pcb_release();
}

}  // namespace

void pcb_select() {
  hw_out8(card_port(task_file::kDevice), task_file::kSelectBoard);
}

void pcb_release() {
  hw_out8(card_port(task_file::kDevice), task_file::kSelectDrive);
}

void pcb_ctl_99(uint16_t on) {
  control_frame(is_on(on) ? pcb_ctl::k99On : pcb_ctl::k99Off);
}

void pcb_ctl_81(uint16_t on) {
  control_frame(is_on(on) ? pcb_ctl::k81On : pcb_ctl::k81Off);
  hw_delay_ms(kCtl81SettleMs);
}

void pcb_timer_hold(uint16_t on) {
  control_frame(is_on(on) ? pcb_ctl::kTimerHoldOn : pcb_ctl::kTimerHoldOff);
}

void pcb_timer_clear() {
  control_frame(pcb_ctl::kTimerClear, pcb_ctl::kTimerClearEnd);
}

void pcb_ctl_40(uint16_t on, uint16_t level) {
  if (!is_on(on)) {
    control_frame(pcb_ctl::k40Off);
    return;
  }
  control_frame(pcb_ctl::k40On, is_on(level) ? pcb_ctl::k40LevelHigh : pcb_ctl::k40LevelLow);
}

void pcb_ctl_19(uint16_t on) {
  control_frame(is_on(on) ? pcb_ctl::k19On : pcb_ctl::k19Off);
}

void pcb_ctl_18(uint16_t on) {
  control_frame(is_on(on) ? pcb_ctl::k18On : pcb_ctl::k18Off);
}

void pcb_ctl_09(uint16_t on) {
  control_frame(is_on(on) ? pcb_ctl::k09On : pcb_ctl::k09Off);
}

void pcb_ctl_00() {
  control_frame(pcb_ctl::k00First, pcb_ctl::k00Second);
}

void pcb_reset_lines() {
  hw_out8(card_port(task_file::kLineInit), kLineInitByte);
  pcb_ctl_18(1);
  pcb_ctl_00();
  pcb_ctl_09(0);
  pcb_ctl_19(0);
  pcb_ctl_40(0, 0);
  pcb_timer_hold(1);
  pcb_timer_clear();
  pcb_timer_hold(0);
  pcb_timer_hold(1);
  pcb_ctl_81(1);
  pcb_ctl_99(1);
}
