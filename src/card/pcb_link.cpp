#include "card/pcb_link.h"

#include "card/await.h"
#include "card/card_constants.h"
#include "card/pcb_control.h"
#include "card/task_file.h"
#include "platform/services.h"

namespace {

// Budget of one handshake wait: sixteen rounds of 65,536 wrong readings (a 16-bit poll counter
// wrapping), with a pause after each round; the wait gives up after the sixteenth pause.
constexpr uint32_t kHandshakePollsPerPause = 65536;
constexpr uint32_t kHandshakePauses = 16;
constexpr uint32_t kHandshakePolls = kHandshakePollsPerPause * kHandshakePauses;
constexpr uint16_t kHandshakePauseMs = 10;

// The command frame.
namespace pcb_frame {
constexpr uint16_t kCommandWithParameters = 0x31;  // sends nine more bytes after the operand
constexpr uint8_t kAcceptedClass = 0xC;            // reply class that lets the frame go on
constexpr uint16_t kByteGapMs = 1;
constexpr uint16_t kLastParameterMs = 1000;
}  // namespace pcb_frame

constexpr int kBitsPerByte = 8;
constexpr int kParameterCount = 9;

namespace tf = task_file;

// Polls the acknowledge bit until it shows `level`, pausing after each round of wrong readings;
// false when the handshake budget ran out.
bool wait_ack(uint8_t level) {
  return await_port(card_port(tf::kControl), tf::kAck, level, kHandshakePolls, [](uint32_t failed) {
    if (failed % kHandshakePollsPerPause == 0) hw_delay_ms(kHandshakePauseMs);
  });
}

uint8_t read_reply() {
  return hw_in8(card_port(tf::kLink));
}

}  // namespace

uint16_t pcb_send_byte(uint16_t value) {
  for (int bit = kBitsPerByte - 1; bit >= 0; --bit) {
    const uint8_t data = (value >> bit) & tf::kLinkData;
    hw_out8(card_port(tf::kLink), tf::kLinkAlways);
    if (!wait_ack(0)) return 0;
    hw_out8(card_port(tf::kLink), tf::kLinkAlways | data);
    hw_out8(card_port(tf::kLink), tf::kLinkAlways | tf::kLinkClock | data);
    if (!wait_ack(tf::kAck)) return 0;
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
  wait_ack(tf::kAck);
  const uint8_t status = read_reply();
  pcb_release();
  return status;
}
