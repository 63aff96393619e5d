#include "sim/personalities.h"

#include "sim/board/card_personalities.h"

namespace sim {

namespace {

// QEMU 7.2's IDE drive as tests/pc/expected/qemu-drive-probe.txt shows it: RECALIBRATE, IDENTIFY
// and an abort end when their command is written (no poll ever saw BSY); a READ SECTORS is busy
// at the first poll after its write and clear by the next, which the program's waits on QEMU
// bring tens of microseconds later, and so between its sectors; after the last sector it is
// clear at once. QEMU reads the sector on its own thread, so 50 us stands for a time that varies.
constexpr DriveTiming kQemuTiming{
    .recalibrate_us = 0,
    .identify_us = 0,
    .first_sector_us = 50,
    .next_sector_us = 50,
    .last_sector_us = 0,
    .abort_us = 0,
};

// A drive of the card's era, 3600 rpm (a turn in 16.7 ms, some 50 sectors a track), from the
// seek and latency tables of the drive manuals of the time: a full-stroke seek of 25 to 35 ms,
// an average seek of 12 to 19 ms.
constexpr DriveTiming kEraTiming{
    .recalibrate_us = 35'000,   // a full-stroke seek back to track 0
    .identify_us = 16'000,      // a seek to the reserved cylinders and half a turn
    .first_sector_us = 24'000,  // an average seek of 16 ms and half a turn
    .next_sector_us = 330,      // the next sector passing under the head
    .last_sector_us = 300,      // the last sector's ECC check and the command's end
    .abort_us = 500,            // the firmware's decoding of a command it does not know
};

void ata_fast(MachineOptions& o) {
  o.drive.timing = kQemuTiming;
}

void ata_era(MachineOptions& o) {
  o.drive.timing = kEraTiming;
}

// A drive switched on just before the run (a bench supply, a drive swapped while the PC runs):
// drives of the card's era take 5 to 15 s to spin up, and ATA allows up to 31 s of BSY.
constexpr uint32_t kSpinUpUs = 10'000'000;

void spin_up(MachineOptions& o) {
  o.drive.timing.spin_up_us = kSpinUpUs;
}

void dsc_clears_on_error(MachineOptions& o) {
  o.drive.error_clears_dsc = true;
}

constexpr Personality kPersonalities[] = {
    {"ata-fast", "the drive's timings of QEMU 7.2's IDE drive, as tests/pc measured them", ata_fast,
     PersonalityOf::kDrive},
    {"ata-era",
     "a 3600 rpm drive of the card's era: tens of milliseconds of seek and rotation while busy, "
     "from the drive manuals of the time",
     ata_era, PersonalityOf::kDrive},
    {"spin-up",
     "a drive switched on just before the run: BSY for its first 10 s while it spins up and "
     "calibrates (ATA allows up to 31 s)",
     spin_up, PersonalityOf::kDrive},
    {"dsc-clears-on-error", "a failed command shows 0x41, DSC clear, as QEMU's IDE drive does",
     dsc_clears_on_error, PersonalityOf::kDrive},
    {card_personality::kCountFrozen,
     "the board's count stops while the hold is on (the default): the card's documents leave it "
     "open",
     card_personality::count_frozen, PersonalityOf::kCard},
    {card_personality::kLatchOnly,
     "the board's hold freezes only the count's read-out, which gives its bytes in one order; the "
     "count runs on",
     card_personality::latch_only, PersonalityOf::kCard},
    {card_personality::kBoardFast,
     "every board timing at the short end of the bounds that the program's waits allow",
     card_personality::board_fast, PersonalityOf::kCard},
    {card_personality::kBoardSlow,
     "every board timing at the long end of those bounds: a 30 s load, a status 100 ms after "
     "the frame",
     card_personality::board_slow, PersonalityOf::kCard},
    {card_personality::kBiosUnassigned,
     "the BIOS left the card as PCI reset does: no addresses, I/O decoding off (PCI Local Bus "
     "Specification 6.2.2)",
     card_personality::bios_unassigned, PersonalityOf::kCard},
};

}  // namespace

std::span<const Personality> personalities() {
  return kPersonalities;
}

const Personality* find_personality(std::string_view name) {
  for (const Personality& p : kPersonalities) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

}  // namespace sim
