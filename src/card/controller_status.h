// ControllerStatus: the byte the board returns in base+7 while selected, 0..255; its high nibble
// is its class, and class 5 is the ready state.
#pragma once

#include <cstdint>

using ControllerStatus = uint16_t;

bool pcb_status_ready(ControllerStatus status);
// Prints the status's message at the cursor (nothing for the ready class).
void pcb_show_status(ControllerStatus status);
