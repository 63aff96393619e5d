// How the simulated ATA drive behaves: its timing, the status it shows after an error, its faults.
// The defaults are a working drive that follows ATA's protocols; docs/sim-devices.md tells where
// each value comes from, and sim/personalities.cpp holds the sets that stand for other drives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/drive/ata_registers.h"

namespace sim {

// How long each phase of a command keeps BSY set, in microseconds of virtual time. BSY is set
// at the write of the command register (ATA allows 400 ns) and stays set until the data is on
// offer (DRQ) or the command has ended; all zero: at once.
struct DriveTiming {
  uint32_t recalibrate_us = 20'000;  // the seek back to track 0
  uint32_t identify_us = 4'500;      // until IDENTIFY DEVICE's data is in the buffer
  // READ SECTORS: until the first sector is in the buffer (a seek and, on average, half a turn),
  // after a sector's last word until the next one is, and after the last sector's last word
  // until the command ends.
  uint32_t first_sector_us = 4'500;
  uint32_t next_sector_us = 100;
  uint32_t last_sector_us = 100;
  uint32_t abort_us = 50;  // an unknown command, until its abort
  // From power-on, while the drive spins up, runs its diagnostics and calibrates (ATA allows up
  // to 31 s); none by default: the drive was switched on with the PC, long before the program.
  uint32_t spin_up_us = 0;

  // A drive that does everything at once: for tests of the host's register traffic alone.
  static constexpr DriveTiming instant() { return DriveTiming{0, 0, 0, 0, 0, 0}; }
  bool operator==(const DriveTiming&) const = default;
};

// A command that ends with ERR set and this value in the error register.
struct ErrorFault {
  uint8_t error = ata::error::kAbrt;
  std::optional<uint8_t> command;  // only this command; every command when empty
  std::optional<uint32_t> lba;     // only a READ SECTORS that reaches this sector: the sectors
                                   // before it are delivered, the command ends at it
};

// Faults of a broken drive; none by default.
struct DriveFaults {
  bool stays_busy = false;              // BSY never clears; the drive takes no command
  bool never_ready = false;             // DRDY always clear
  bool seek_incomplete = false;         // DSC always clear
  bool write_fault = false;             // DF always set
  bool corrected_data = false;          // CORR always set
  std::optional<uint8_t> stuck_status;  // the status register always reads this value
  std::vector<ErrorFault> errors;       // the first that matches a command or sector applies
  bool no_drq_after_read = false;       // IDENTIFY and READ SECTORS end without a data phase
  // After this many data words of one command the drive hangs busy for good (256: right after
  // the first sector; fewer: in the middle of it).
  std::optional<uint32_t> busy_after_words;
};

// How the drive behaves; the defaults are a working drive with an empty image.
struct DriveOptions {
  std::string model = "QRX SIMULATED DRIVE";
  std::string serial = "SIM0000001";
  std::vector<uint8_t> image;  // raw 512-byte sectors, LBA k at offset 512 * k
  std::string image_path;      // when set, the image is this file, read sector by sector
  // The sectors the drive has (IDENTIFY reports them; a read beyond them fails with IDNF); by
  // default as many as the image holds. An image shorter than that reads as zeros beyond its end.
  std::optional<uint32_t> capacity_sectors;
  DriveTiming timing;
  // A command that fails shows DRDY and ERR alone (0x41), as QEMU's drive does; by default it
  // keeps DSC (0x51), as drives of ATA-3 and before keep the bit that an error does not change.
  bool error_clears_dsc = false;
  DriveFaults faults;
};

}  // namespace sim
