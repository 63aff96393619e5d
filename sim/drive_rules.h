// The rules the ATA drive holds the host to, by the ids its protocol monitor records
// (docs/sim-devices.md explains each one).
#pragma once

namespace sim::drive_rule {

// Commands.
constexpr const char* kCommandWhileBusy = "command-while-busy";
constexpr const char* kCommandDuringTransfer = "command-during-transfer";
constexpr const char* kCommandToAbsentDevice = "command-to-absent-device";
constexpr const char* kStatusReadBeforeTaken = "status-read-before-command-taken";
constexpr const char* kReadBeforeRecalibrate = "read-before-recalibrate";
// The data port.
constexpr const char* kDataReadWhileBusy = "data-read-while-busy";
constexpr const char* kDataReadWithoutDrq = "data-read-without-drq";

}  // namespace sim::drive_rule
