// The rules the QRX card, as a PCI function, holds the host to, by the ids its protocol monitor
// records (docs/sim-devices.md explains each one).
#pragma once

namespace sim::card_rule {

// A port that a BAR holds was accessed while the command register's I/O space bit was clear.
constexpr const char* kIoSpaceDisabled = "io-while-io-space-disabled";

}  // namespace sim::card_rule
