#include "ata/ata_pio.h"

#include "ata/ata_regs.h"
#include "ata/ata_status.h"
#include "card/task_file_ports.h"
#include "platform/services.h"

uint8_t sector_buffer[kSectorBufferBytes];

namespace {

constexpr uint8_t kMaxSectors = kSectorBufferBytes / kSectorBytes;

uint8_t read_status() {
  return hw_in8(task_file_ports.status_port);
}

// Polls until the drive offers a data word, 1 ms apart; false when the budget ran out.
bool wait_word_ready() {
  for (uint16_t delay = 0; delay < ata_wait::kPioDelays; ++delay) {
    if ((read_status() & ata_status::kWordReadyMask) == ata_status::kWordReady) return true;
    hw_delay_ms(ata_wait::kPioDelayMs);
  }
  return false;
}

// Polls until BSY clears, 1 ms apart; gives up silently after the last delay.
void wait_not_busy_ms() {
  for (uint16_t delay = 0; delay < ata_wait::kPioDelays; ++delay) {
    if ((read_status() & ata_status::kBsy) == 0) return;
    hw_delay_ms(ata_wait::kPioDelayMs);
  }
}

// Moves one sector's words, each high byte first; false when the drive stopped offering data.
bool read_sector(uint8_t* sector) {
  for (int word = 0; word < kSectorWords; ++word) {
    if (!wait_word_ready()) return false;
    const uint16_t data = hw_in16(task_file_ports.base_port);
    sector[2 * word] = static_cast<uint8_t>(data >> 8);
    sector[2 * word + 1] = static_cast<uint8_t>(data);
  }
  return true;
}

}  // namespace

uint16_t ata_read_pio(uint8_t count) {
  // More sectors than the buffer holds would run past its end: the rest stays with the drive.
  const uint8_t sectors = count < kMaxSectors ? count : kMaxSectors;
  if (read_status() & ata_status::kDrq) {
    for (uint8_t k = 0; k < sectors; ++k) {
      if (!read_sector(&sector_buffer[k * kSectorBytes])) break;
      wait_not_busy_ms();
      if ((read_status() & ata_status::kClassMask) != ata_status::kClassClean) break;
      if ((read_status() & ata_status::kDrq) == 0) break;
    }
  }
  const DriveStatusCode code = ata_check_ready();
  if (code != drive_code::kNone) return code;
  return ata_check_error();
}
