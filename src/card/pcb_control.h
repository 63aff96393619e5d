// The controller board's smallest operations: select, release, the nine control writes and the
// line initialisation. Each control write is one select/release frame with its bytes to base+3.
// Switch arguments are on only when exactly 1.
#pragma once

#include <cstdint>

void pcb_select();   // base+6 <- 0x10
void pcb_release();  // base+6 <- 0x00

void pcb_ctl_99(uint16_t on);
void pcb_ctl_81(uint16_t on);  // then 200 ms
void pcb_timer_hold(uint16_t on);
void pcb_timer_clear();
void pcb_ctl_40(uint16_t on, uint16_t level);  // level matters only when on
void pcb_ctl_19(uint16_t on);
void pcb_ctl_18(uint16_t on);
void pcb_ctl_09(uint16_t on);
void pcb_ctl_00();

// base+4 <- 0x80, then eleven control frames; ends with the timer hold on. At least 200 ms.
void pcb_reset_lines();
