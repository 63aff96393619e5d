#include "tests/pc/pc_drive.h"

#include <iterator>

#include "sim/drive/log_image.h"

namespace pc_drive {

namespace {

constexpr uint64_t kLargestLba = (uint64_t{1} << 48) - 1;
constexpr uint64_t k2To32 = uint64_t{1} << 32;
constexpr int kRepeatEvery = 5;  // every 5th record repeats an earlier defect
constexpr uint8_t kSteps = 0x42;

// Records that the sort and the files must get right whatever the rest of the log holds.
constexpr uint64_t kEdgeLbas[] = {
    0,
    1,
    0xFFFFFFFF,  // key FF FF FF FF: the value that also marks a removed duplicate
    0xFF000000,  // 0xFF in each byte of the key in turn
    0x00FF0000,
    0x0000FF00,
    0x000000FF,
    k2To32,      // key 00 00 00 00 above 2^32: sorts with LBA 0
    k2To32 + 1,  // the same key as LBA 1
    k2To32 + 0xFFFFFFFF,
    kLargestLba,
    0x0000FFFF00000000,  // high word 0xFFFF, key 0
};

uint64_t next(uint64_t& state) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return state >> 16;
}

}  // namespace

std::vector<uint8_t> log_image(int records) {
  sim::LogImageBuilder log;
  log.marker(sim::LogImageBuilder::kStateRecorded, sim::LogImageBuilder::kStepAllPassed);
  log.header_byte(2, 0x11).header_byte(5, 0xFF).header_byte(8, 0x80).header_byte(15, 0x7F);
  uint64_t state = 11;
  std::vector<uint64_t> seen;
  for (int i = 0; i < records; ++i) {
    uint64_t lba;
    const size_t edge = static_cast<size_t>(i) / 2;
    if (i % 2 == 1 && edge < std::size(kEdgeLbas)) {
      lba = kEdgeLbas[edge];
    } else if (i % kRepeatEvery == kRepeatEvery - 1 && !seen.empty()) {
      lba = seen[next(state) % seen.size()];
    } else {
      // Half of them above 2^32.
      lba = next(state) % (i % 2 == 0 ? k2To32 : kLargestLba);
    }
    seen.push_back(lba);
    log.add(lba, static_cast<uint8_t>(next(state) % kSteps), static_cast<uint8_t>(i));
  }
  return log.build();
}

}  // namespace pc_drive
