// The bit-serial link to the controller board: bytes sent MSB first, each bit paced by the
// board's acknowledge bit, and the command frames built from them.
#pragma once

#include <cstdint>

// Sends the low 8 bits of `value`; 1 when every bit was acknowledged, 0 on a handshake time-out.
// The board must be selected; base+6 is never written.
uint16_t pcb_send_byte(uint16_t value);

// One command frame: the command, then (if the board accepts it with a class 0xC reply) the
// operand, and x1..x9 only for command 0x31. Returns the board's ControllerStatus. When the first
// reply is not of class 0xC the frame ends there with that reply and the board stays selected.
uint16_t pcb_command(uint16_t operand, uint16_t command, uint16_t x1, uint16_t x2, uint16_t x3,
                     uint16_t x4, uint16_t x5, uint16_t x6, uint16_t x7, uint16_t x8, uint16_t x9);
