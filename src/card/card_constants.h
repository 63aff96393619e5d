// What the card layer's files share of the card: the control primitives' switch, the address that
// skips the load, where a status's class stands, the timer's stall bound, and where the instances'
// BARs go. What one file alone uses (the control bytes, the link's handshake, the load frame and
// its waits, the status classes, the PCI words, the timer's scale) stands in that file; the
// task-file registers are in task_file.h.
#pragma once

#include <cstdint>

// A switch argument of the control primitives is on only when it is exactly this value.
constexpr uint16_t kSwitchOn = 1;

// The load frame's address that skips the load.
namespace pcb_load_frame {
constexpr uint16_t kNoLoadAddress = 0xFFFE;  // pcb_adr value
}  // namespace pcb_load_frame

// A ControllerStatus's class is its high nibble.
namespace status_class {
constexpr uint16_t kShift = 4;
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
