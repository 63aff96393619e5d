/*
 * Turns each control byte into the state of one line and, when asked, names the first setting that
 * keeps the link from taking a frame. control() builds the state up byte by byte;
 * not_set_for_link() only reads it, together with the flag that line_init() sets.
 */
#include "sim/board/board_lines.h"

namespace sim {

namespace {

// The control bytes come in pairs that differ in bits 1 and 2; the program's names for them.
namespace control_byte {
constexpr uint8_t k18On = 0x18, k18Off = 0x1E;
constexpr uint8_t k09On = 0x0F, k09Off = 0x09;
constexpr uint8_t k19On = 0x19, k19Off = 0x1F;
constexpr uint8_t k40On = 0x40, k40Off = 0x46;
constexpr uint8_t kPulseStart = 0x00, kPulseEnd = 0x06;
constexpr uint8_t kDriversOn = 0x87, kDriversOff = 0x81;
constexpr uint8_t kLinkOn = 0x9F, kLinkOff = 0x99;
}  // namespace control_byte

}  // namespace

void BoardLines::control(uint8_t value, uint64_t now_ns) {
  namespace cb = control_byte;
  // The pulse is 0x00 with 0x06 straight after it.
  if (value == cb::kPulseEnd && pulse00_started_) pulse00_given_ = true;
  // Runs after the test above, which needs the previous byte's flag. Any byte in between breaks
  // the pulse: 0x00, 0x18, 0x06 does not count. Once given, it stays given.
  pulse00_started_ = value == cb::kPulseStart;
  switch (value) {
    case cb::k18On:
    case cb::k18Off:
      line18_ = value == cb::k18On;
      break;
    case cb::k09On:
    case cb::k09Off:
      line09_ = value == cb::k09On;
      break;
    case cb::k19On:
    case cb::k19Off:
      line19_ = value == cb::k19On;
      break;
    case cb::k40On:
    case cb::k40Off:
      line40_ = value == cb::k40On;
      break;
    case cb::kDriversOn:
      drivers_on_ = true;
      // A repeated 0x87 starts the settling time again.
      drivers_settled_ns_ = now_ns + drivers_settle_ns_;
      break;
    case cb::kDriversOff:
      drivers_on_ = false;
      break;
    case cb::kLinkOn:
    case cb::kLinkOff:
      link_on_ = value == cb::kLinkOn;
      break;
    default:
      break;
  }
}

// Settling is not tested here: an empty result can come while drivers_settling() is still true.
std::string BoardLines::not_set_for_link() const {
  if (!initialised_) return "no line initialisation (0x80 in base+4)";
  if (!line18_) return "line 0x18 off";
  if (line09_) return "line 0x09 on";
  if (line19_) return "line 0x19 on";
  if (line40_) return "line 0x40 on";
  if (!pulse00_given_) return "no 0x00/0x06 pulse";
  if (!drivers_on_) return "line drivers off (no 0x87)";
  return "";
}

}  // namespace sim
