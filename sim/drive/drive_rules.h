// The rules the ATA drive holds the host to, by the ids its protocol monitor records
// (docs/sim-devices.md explains each one and where it comes from).
#pragma once

namespace sim::drive_rule {

// The task file while a command is under way.
constexpr const char* kCommandWhileBusy = "command-while-busy";
constexpr const char* kCommandDuringTransfer = "command-during-transfer";
constexpr const char* kRegisterWriteDuringCommand = "register-write-during-command";
// The data port.
constexpr const char* kDataReadWhileBusy = "data-read-while-busy";
constexpr const char* kDataReadWithoutDrq = "data-read-without-drq";

}  // namespace sim::drive_rule
