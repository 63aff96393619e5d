// What the card layer's files share of the card: the control primitives' switch, the load frame
// and its waits, the board's status classes, the timer's stall bound, and where the instances'
// BARs go. What one file alone uses (the control bytes, the link's handshake, the PCI words, the
// timer's scale) stands in that file; the task-file registers are in task_file.h.
#pragma once

#include <cstdint>

// A switch argument of the control primitives is on only when it is exactly this value.
constexpr uint16_t kSwitchOn = 1;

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

// card_timer_wait gives up after this many readings in a row that show no change. A running
// timer changes its reading every unit (125 counts, 1 ms on the card), which takes a few hundred
// readings at most even on a fast bus; a reading that stands this long comes from a timer that has
// stopped, and the caller's own status checks then report what they find. Each reading costs a
// dozen port accesses, so one give-up costs about a quarter of a second.
constexpr uint32_t kTimerStallReadings = 20000;

// base_port is bar0_value with these bits kept.
constexpr uint16_t kBasePortMask = 0xFFF8;

// Where the instances' BARs go: instance 0 where the configuration says, instances 1 and 2 at
// fixed places, the others nowhere.
struct Placement {
  uint16_t bar0;
  uint16_t bar1;
};
constexpr Placement kFixedPlacements[] = {{0x0100, 0x0108}, {0x0168, 0x036E}};
constexpr uint16_t kPlacedInstances = 3;
