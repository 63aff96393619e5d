/*
 * Condenses the run's failed drive commands into a short list in run_facts: a failure lengthens
 * the last listed run, opens a new one, or is merely counted once the list is full. The condition
 * comes from shared state rather than a parameter, so a command has to be noted before the next
 * one is issued.
 */
#include "convert/drive_failures.h"

#include "ata/ata_constants.h"

namespace {

bool is_read(uint8_t command) {
  return command == ata_op::kReadSectors || command == ata_op::kIdentifyDevice;
}

// Whether `failure` continues the run `last`: the next record, failed alike.
bool continues(const DriveFailure& last, const DriveFailure& failure) {
  // A run that began at record 10, LBA 12 and has 3 commands is continued by record 13 at LBA 15.
  // The casts keep the sums to 16 bits, the width of the values compared.
  return last.first_record != kNoRecord && failure.first_record != kNoRecord &&
         failure.first_record == static_cast<uint16_t>(last.first_record + last.commands) &&
         failure.first_lba == static_cast<uint16_t>(last.first_lba + last.commands) &&
         failure.command == last.command && failure.status == last.status &&
         failure.error == last.error && failure.error_read == last.error_read &&
         failure.code == last.code && failure.words_read == last.words_read &&
         failure.has_lba == last.has_lba;
}

}  // namespace

void note_drive_command(uint8_t command, bool has_lba, uint16_t lba, uint16_t record) {
  const DriveCondition& condition = run_facts.drive_condition;
  const bool short_read = is_read(command) && condition.words_read < kSectorWords;
  // A command that is not a read is judged by its condition alone.
  if (condition.code == drive_code::kNone && !short_read) return;

  const DriveFailure failure = {
      .command = command,
      // A read that moved too little without a condition ended on a status that looked clean.
      .status = condition.code != drive_code::kNone ? condition.status : condition.last_status,
      .error = condition.error,
      .error_read = condition.error_read,
      .code = condition.code,
      .words_read = condition.words_read,
      .has_lba = has_lba,
      .first_lba = lba,
      .first_record = record,
      .commands = 1,
  };
  DriveFailures& failures = run_facts.drive_failures;
  ++failures.total;
  // Only the newest run can grow, even when the list is full. So total stays the sum of the listed
  // runs' commands plus unlisted.
  if (failures.listed > 0 && continues(failures.runs[failures.listed - 1], failure)) {
    ++failures.runs[failures.listed - 1].commands;
  } else if (failures.listed < kListedDriveFailures) {
    failures.runs[failures.listed++] = failure;
  } else {
    ++failures.unlisted;
  }
}

bool drive_commands_failed() {
  return run_facts.drive_failures.total > 0;
}
