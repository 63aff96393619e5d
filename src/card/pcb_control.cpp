/*
 * Drives the board's control lines through register writes. The line and timer functions pick
 * their bytes and hand them to control_frame, which selects the board, writes the control register
 * and gives the task file back to the drive. pcb_reset_lines chains them into one start state.
 * Since a frame ends with a release, code that goes on talking to the board must call pcb_select
 * again.
 */
#include "card/pcb_control.h"

#include "card/card_constants.h"
#include "card/task_file.h"
#include "platform/services.h"

namespace {

// The byte written to base+4 at the start of pcb_reset_lines.
constexpr uint8_t kLineInitByte = 0x80;

// Control bytes written to base+3 while the board is selected, in on/off pairs.
namespace pcb_ctl {
// The two bytes of an on/off pair differ in bits 1 and 2 alone: 0x9F ^ 0x99 = 0x06. On has these
// bits set for 99, 81 and 09, but clear for the timer hold, 40, 19 and 18, so one pair's polarity
// says nothing about another's.
constexpr uint8_t k99On = 0x9F;
constexpr uint8_t k99Off = 0x99;
constexpr uint8_t k81On = 0x87;
constexpr uint8_t k81Off = 0x81;
constexpr uint8_t kTimerHoldOn = 0x59;
constexpr uint8_t kTimerHoldOff = 0x5F;
constexpr uint8_t kTimerClear = 0x51;
constexpr uint8_t kTimerClearEnd = 0x57;
constexpr uint8_t k40On = 0x40;
constexpr uint8_t k40LevelHigh = 0x49;
constexpr uint8_t k40LevelLow = 0x4F;
constexpr uint8_t k40Off = 0x46;
constexpr uint8_t k19On = 0x19;
constexpr uint8_t k19Off = 0x1F;
constexpr uint8_t k18On = 0x18;
constexpr uint8_t k18Off = 0x1E;
constexpr uint8_t k09On = 0x0F;
constexpr uint8_t k09Off = 0x09;
constexpr uint8_t k00First = 0x00;
constexpr uint8_t k00Second = 0x06;
}  // namespace pcb_ctl

// Settling time after pcb_ctl_81.
constexpr uint16_t kCtl81SettleMs = 200;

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
  // When off, the level is ignored: (0, 1) writes just 0x46, while (1, 0) writes 0x40 and then
  // 0x4F within one frame.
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
