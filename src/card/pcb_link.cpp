#include "card/pcb_link.h"

#include "card/card_port.h"
#include "card/card_regs.h"
#include "card/pcb_control.h"
#include "platform/services.h"

namespace {

constexpr int kBitsPerByte = 8;
constexpr int kParameterCount = 9;

// Polls the acknowledge bit until it shows `level`. Gives up after sixteen wraps of the 16-bit
// poll counter, pausing after each wrap; false on that time-out.
bool wait_ack(uint8_t level) {
  uint16_t polls = 0;
  uint16_t wraps = kHandshakeWrapStart;
  for (;;) {
    if ((hw_in8(card_port(card_reg::kControl)) & kAckBit) == level) return true;
    if (++polls != 0) continue;
    hw_delay_ms(kHandshakePauseMs);
    if (++wraps == 0) return false;
  }
}

uint8_t read_reply() {
  return hw_in8(card_port(card_reg::kLink));
}

}  // namespace

uint16_t pcb_send_byte(uint16_t value) {
  for (int bit = kBitsPerByte - 1; bit >= 0; --bit) {
    const uint8_t data = (value >> bit) & link_bits::kData;
    hw_out8(card_port(card_reg::kLink), link_bits::kAlways);
    if (!wait_ack(0)) return 0;
    hw_out8(card_port(card_reg::kLink), link_bits::kAlways | data);
    hw_out8(card_port(card_reg::kLink), link_bits::kAlways | link_bits::kClock | data);
    if (!wait_ack(kAckBit)) return 0;
  }
  return 1;
}

uint16_t pcb_command(uint16_t operand, uint16_t command, uint16_t x1, uint16_t x2, uint16_t x3,
                     uint16_t x4, uint16_t x5, uint16_t x6, uint16_t x7, uint16_t x8, uint16_t x9) {
  pcb_reset_lines();
  pcb_select();
  pcb_send_byte(command);
  hw_delay_ms(pcb_frame::kByteGapMs);
  const uint8_t reply = read_reply();
  if ((reply >> status_class::kShift) != pcb_frame::kAcceptedClass) return reply;

  pcb_send_byte(operand);
  hw_delay_ms(pcb_frame::kByteGapMs);
  if (command == pcb_frame::kCommandWithParameters) {
    const uint16_t parameters[kParameterCount] = {x1, x2, x3, x4, x5, x6, x7, x8, x9};
    hw_delay_ms(pcb_frame::kByteGapMs);
    for (int k = 0; k < kParameterCount; ++k) {
      pcb_send_byte(parameters[k]);
      hw_delay_ms(k + 1 < kParameterCount ? pcb_frame::kByteGapMs : pcb_frame::kLastParameterMs);
    }
  }
  // Bounded like a handshake wait: a board that never raises the acknowledge bit gets its
  // reply register read all the same, and the caller shows that byte as the status.
  wait_ack(kAckBit);
  const uint8_t status = read_reply();
  pcb_release();
  return status;
}
