// Control bytes and fixed values of the QRX card as the program drives it: the controller board
// behind the task file (whose registers are in task_file.h), the bit-serial link, the card timer
// and the card's PCI configuration words.
#pragma once

#include <cstdint>

// The byte written to base+4 at the start of pcb_reset_lines.
constexpr uint8_t kLineInitByte = 0x80;

// Control bytes written to base+3 while the board is selected, in on/off pairs.
namespace pcb_ctl {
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

// A switch argument of the control primitives is on only when it is exactly this value.
constexpr uint16_t kSwitchOn = 1;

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

// The load frame and its waits.
namespace pcb_load_frame {
constexpr uint8_t kLoadCommand = 0x99;
constexpr uint16_t kNoLoadAddress = 0xFFFE;  // pcb_adr value that skips the load
constexpr uint8_t kLoading = 0xD9;           // first reply that starts the load wait
constexpr uint8_t kLoaded = 0xFF;            // reply that ends the load wait
constexpr uint16_t kLoadPolls = 400;
constexpr uint16_t kAfterFrameMs = 10;
constexpr uint16_t kAfterFirstReplyMs = 100;
constexpr uint16_t kPollGapMs = 100;
constexpr uint16_t kSettleBaseMs = 1000;  // plus kPollGapMs per poll that did not see kLoaded
constexpr uint16_t kRevisionZeroMs = 8000;
}  // namespace pcb_load_frame

// The bring-up's one command frame: command 0x21 with operand 0x10.
namespace bring_up_frame {
constexpr uint16_t kCommand = 0x21;
constexpr uint16_t kOperand = 0x10;
}  // namespace bring_up_frame

// ControllerStatus classes (the high nibble).
namespace status_class {
constexpr uint16_t kShift = 4;
constexpr uint16_t kAbort = 0x2;
constexpr uint16_t kResetCpu = 0x3;
constexpr uint16_t kTransferTimeOut = 0x4;
constexpr uint16_t kReady = 0x5;
constexpr uint16_t kBadParameters = 0xA;
constexpr uint16_t kWait = 0xD;
constexpr uint16_t kEepromWrite = 0xE;
// Statuses outside this range always print as unknown.
constexpr uint16_t kLowestNamed = 16;
constexpr uint16_t kHighestNamed = 239;
}  // namespace status_class

// Card timer: the reading is count x 8 / 1000.
namespace card_timer_scale {
constexpr uint32_t kValuePerCount = 8;
constexpr uint32_t kValuePerUnit = 1000;
}  // namespace card_timer_scale

// card_timer_wait gives up after this many readings in a row that show no change. A running
// timer changes its reading every unit (125 counts, 1 ms on the card), which takes a few hundred
// readings at most even on a fast bus; a reading that stands this long comes from a timer that has
// stopped, and the caller's own status checks then report what they find. Each reading costs a
// dozen port accesses, so one give-up costs about a quarter of a second.
constexpr uint32_t kTimerStallReadings = 20000;

// PCI configuration words of the card (byte offsets, 16-bit accesses).
namespace pci_reg {
constexpr uint16_t kCommand = 0x04;
constexpr uint16_t kBar0Low = 0x10;
constexpr uint16_t kBar0High = 0x12;
constexpr uint16_t kBar1Low = 0x14;
constexpr uint16_t kBar1High = 0x16;
}  // namespace pci_reg

// I/O, memory, bus master, special cycle and memory-write-and-invalidate enable.
constexpr uint16_t kPciCommandEnable = 0x001F;

// base_port is bar0_value with these bits kept.
constexpr uint16_t kBasePortMask = 0xFFF8;

// The survey and read-back look at instance indexes below this.
constexpr uint16_t kMaxInstances = 4;

// What a BAR of the card decodes: BAR0 the task file's 8 ports, BAR1 a block of 4.
constexpr uint16_t kBar0Ports = 8;
constexpr uint16_t kBar1Ports = 4;

// Where the instances' BARs go: instance 0 where the configuration says, instances 1 and 2 at
// fixed places, the others nowhere.
struct Placement {
  uint16_t bar0;
  uint16_t bar1;
};
constexpr Placement kFixedPlacements[] = {{0x0100, 0x0108}, {0x0168, 0x036E}};
constexpr uint16_t kPlacedInstances = 3;

// After placing the instances, before reading them back.
constexpr uint16_t kPlacementSettleMs = 10;
