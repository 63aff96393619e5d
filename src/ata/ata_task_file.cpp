/*
 * Reads the drive's status register, keeping each value in run_facts, and waits for BSY to clear
 * with paced polls.
 */
#include "ata/ata_task_file.h"

#include "ata/ata_constants.h"
#include "card/await.h"
#include "card/card_timer.h"
#include "card/task_file.h"
#include "platform/services.h"

namespace tf = task_file;

namespace {
// ata_wait_not_busy: status polls, one card timer unit apart.
constexpr uint16_t kNotBusyPolls = 20000;
}  // namespace

uint8_t ata_read_status() {
  const uint8_t status = hw_in8(task_file_port(tf::kStatusCommand));
  run_facts.drive_condition.last_status = status;
  return status;
}

void ata_dummy_read() {
  hw_in8(task_file_port(tf::kErrorFeatures));
  hw_in8(task_file_port(tf::kStatusCommand));
  hw_in8(task_file_port(tf::kDevice));
}

void ata_wait_not_busy() {
  // These polls bypass ata_read_status, so last_status keeps its earlier value. The result is
  // dropped: a caller learns of a timeout only by reading the status itself.
  await_port(task_file_port(tf::kStatusCommand), tf::kBsy, 0, kNotBusyPolls, [](uint32_t) {
    card_timer_wait(ata_wait::kTimerUnits);
    ata_dummy_read();
  });
}
