// The QRX card as the simulated machine sees it: a PCI function with a command register and two
// I/O BARs, whose task file decodes at the address that BAR0 holds, with the controller board
// answering while the device register holds 0x10 and the ATA drive (if any) behind it otherwise.
#pragma once

#include <cstdint>

#include "sim/pci_bus.h"
#include "sim/port_bus.h"
#include "sim/task_file.h"
#include "sim/virtual_clock.h"

namespace sim {

struct CardOptions {
  uint16_t vendor_id = 0x8086;
  uint16_t device_id = 0x0003;
};

// How the controller board behaves; the defaults are a working board.
struct BoardOptions {};

class QrxCard : public PortDevice, public PciFunction {
 public:
  // `index` is the card's place on the bus (0 to 3); `drive` may be null (no drive attached).
  QrxCard(VirtualClock& clock, int index, const CardOptions& card, const BoardOptions& board,
          TaskFileDevice* drive);
};

}  // namespace sim
