// ControllerStatus: the byte the board returns in base+7 while selected, 0..255; its high nibble
// is its class, and class 5 is the ready state.
#pragma once

#include <cstdint>

using ControllerStatus = uint16_t;

// What pcb_show_status prints for a status without a message of its class, %2X the status.
constexpr const char kUnknownStatusFormat[] = "Unknow errors %2X";

bool pcb_status_ready(ControllerStatus status);
// The message of the status's class: empty for the ready class, nullptr for a status that shows
// as kUnknownStatusFormat.
const char* pcb_status_message(ControllerStatus status);
// Prints the status's message at the cursor (nothing for the ready class).
void pcb_show_status(ControllerStatus status);
