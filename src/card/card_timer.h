// The controller board's free-running count, read through the task file while the board is
// selected. Usable only after the bring-up has completed the task-file ports.
#pragma once

#include <cstdint>

void card_timer_restart();
// The count x 8 / 1000, low 16 bits: one unit is 125 counts.
uint16_t card_timer_read();
// Restarts the timer and returns once a reading of at least `units` was taken, or when the
// readings have stopped changing (kTimerStallReadings in a row, card_constants.h): a dead timer.
void card_timer_wait(uint16_t units);
