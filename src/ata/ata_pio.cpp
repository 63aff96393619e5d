#include "ata/ata_pio.h"

#include "ata/ata_constants.h"
#include "ata/ata_status.h"
#include "ata/ata_task_file.h"
#include "card/await.h"
#include "card/task_file.h"
#include "platform/services.h"

namespace {

// A data word may be taken when BSY is clear and DRDY, DSC and DRQ are set, whatever the rest.
constexpr uint8_t kWordReadyMask =
    task_file::kBsy | task_file::kDrdy | task_file::kDsc | task_file::kDrq;
constexpr uint8_t kWordReady = task_file::kDrdy | task_file::kDsc | task_file::kDrq;
// After a sector the drive must be in the clean class: BSY and DF clear, DRDY and DSC set.
constexpr uint8_t kClassMask =
    task_file::kBsy | task_file::kDrdy | task_file::kDf | task_file::kDsc;
constexpr uint8_t kClassClean = task_file::kDrdy | task_file::kDsc;
// The busy wait after each sector, and the wait before each data word, in 1 ms steps.
constexpr uint16_t kPioDelays = 10000;
constexpr uint16_t kPioDelayMs = 1;

constexpr uint8_t kMaxSectors = kSectorBufferBytes / kSectorBytes;

namespace tf = task_file;

void pace_ms(uint32_t) {
  hw_delay_ms(kPioDelayMs);
}

// Polls until the drive offers a data word, 1 ms apart; false when the budget ran out.
bool wait_word_ready() {
  return await_port(task_file_port(tf::kStatusCommand), kWordReadyMask, kWordReady, kPioDelays,
                    pace_ms);
}

// Polls until BSY clears, 1 ms apart; gives up silently after the last delay.
void wait_not_busy_ms() {
  await_port(task_file_port(tf::kStatusCommand), tf::kBsy, 0, kPioDelays, pace_ms);
}

// Moves one sector's words, each high byte first; false when the drive stopped offering data.
bool read_sector(uint8_t* sector) {
  for (int word = 0; word < kSectorWords; ++word) {
    if (!wait_word_ready()) return false;
    const uint16_t data = hw_in16(task_file_port(tf::kData));
    sector[2 * word] = static_cast<uint8_t>(data >> 8);
    sector[2 * word + 1] = static_cast<uint8_t>(data);
    ++run_facts.drive_condition.words_read;
  }
  return true;
}

}  // namespace

uint16_t ata_read_pio(uint8_t count) {
  // More sectors than the buffer holds would run past its end: the rest stays with the drive.
  const uint8_t sectors = count < kMaxSectors ? count : kMaxSectors;
  if (ata_read_status() & tf::kDrq) {
    for (uint8_t k = 0; k < sectors; ++k) {
      if (!read_sector(&sector_buffer[k * kSectorBytes])) break;
      wait_not_busy_ms();
      if ((ata_read_status() & kClassMask) != kClassClean) break;
      if ((ata_read_status() & tf::kDrq) == 0) break;
    }
  }
  const DriveStatusCode code = ata_check_ready();
  if (code != drive_code::kNone) return code;
  return ata_check_error();
}
