// The QRX card's and its controller board's personalities: each one a card that the PCI Local Bus
// Specification and the card's documented behaviour allow, as a change to the machine's options.
// The default options are the count-frozen board with the default timing on a card that the BIOS
// set up. docs/sim-devices.md tells what each personality covers.
#pragma once

#include "sim/machine.h"

namespace sim::card_personality {

constexpr const char* kCountFrozen = "count-frozen";
constexpr const char* kLatchOnly = "latch-only";
constexpr const char* kBoardFast = "board-fast";
constexpr const char* kBoardSlow = "board-slow";
constexpr const char* kBiosUnassigned = "bios-unassigned";

// The count stops while the hold is on (the default).
void count_frozen(MachineOptions& options);
// The hold freezes only the read-out latch, which gives its bytes in one order; the count runs on.
void latch_only(MachineOptions& options);
// Every board timing at the short end of its bounds.
void board_fast(MachineOptions& options);
// Every board timing at the long end of its bounds, with a load of 30 s and a status that comes
// 100 ms after the frame, shown by the acknowledge.
void board_slow(MachineOptions& options);
// The BIOS left the card to a Plug and Play operating system: no addresses, I/O decoding off.
void bios_unassigned(MachineOptions& options);

}  // namespace sim::card_personality
