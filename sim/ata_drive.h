// The ATA drive behind card 0's task file, as device 0, reading its sectors from a drive image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/task_file.h"
#include "sim/virtual_clock.h"

namespace sim {

// How the drive behaves; the defaults are a working drive with an empty image.
struct DriveOptions {
  std::string model = "QRX SIMULATED DRIVE";
  std::string serial = "SIM0000001";
  std::vector<uint8_t> image;  // raw 512-byte sectors, LBA k at offset 512 * k
};

class AtaDrive : public TaskFileDevice {
 public:
  AtaDrive(VirtualClock& clock, const DriveOptions& options);
};

}  // namespace sim
