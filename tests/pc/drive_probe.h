// The drive layer's own functions (ata_reset, ata_command, ata_read_pio) run step by step against
// a task file with no controller board, each step reported with the drive accesses it made.
// The same steps run on the QEMU PC against QEMU's IDE drive and on the host against the
// simulated drive, so that the two reports can be held against each other.
#pragma once

#include <cstdint>
#include <string>

#include "platform/backend.h"

namespace pc_probe {

// Runs every step over `ports` with the task file at `base` and returns the report: for each
// step a line "step NAME", then indented lines "KEY VALUE" (see drive_probe.cpp); the
// "accesses" and "busy-seen" lines depend on timing as well as on the drive. `clock` serves
// the program's millisecond delays. Installs its own backend around the two.
std::string run_drive_probe(platform::PortIo& ports, platform::Clock& clock, uint16_t base);

}  // namespace pc_probe
