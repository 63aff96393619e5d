#include "sim/drive/sample_log.h"

#include "sim/drive/log_image.h"

namespace sim {

namespace {

constexpr int kSampleRecords = 300;
constexpr int kRepeatEvery = 7;                    // every 7th record repeats an earlier defect
constexpr uint64_t kDriveSectors = 1ull << 34;     // an 8 TiB drive: LBAs up to 2^34
constexpr uint64_t kFfKeyLba = 0x00012345FF00ull;  // its key, 23 45 FF 00, is never merged
constexpr uint8_t kLastStep = 0x41;

// A fixed linear congruential sequence, so that every run sees the same log.
uint64_t next(uint64_t& state) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return state >> 16;
}

}  // namespace

std::vector<uint8_t> sample_log_image() {
  LogImageBuilder log;
  log.marker(LogImageBuilder::kStateRecorded, LogImageBuilder::kStepAllPassed);
  log.header_byte(2, 0x05).header_byte(3, 0x01).header_byte(8, 0x03).header_byte(9, 0x02);

  uint64_t state = 2004;
  std::vector<LogRecord> seen;
  for (int i = 0; i < kSampleRecords; ++i) {
    if (i == kSampleRecords / 3 || i == 2 * kSampleRecords / 3) {
      // Kept out of `seen`, so that it is read exactly twice.
      log.add(kFfKeyLba, static_cast<uint8_t>(0x30 + i % 0x11));
      continue;
    }
    const bool repeat = i % kRepeatEvery == kRepeatEvery - 1 && !seen.empty();
    const LogRecord record =
        repeat ? seen[next(state) % seen.size()]
               : LogRecord{next(state) % kDriveSectors,
                           static_cast<uint8_t>(next(state) % (kLastStep + 1)), 0};
    seen.push_back(record);
    log.add(record);
  }
  return log.build();
}

}  // namespace sim
