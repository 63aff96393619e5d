// The conversion run: its stages in order, and the failure exit that any file failure leads to.
#include "convert/log_convert.h"

#include "ata/ata_command.h"
#include "ata/ata_constants.h"
#include "convert/convert_constants.h"
#include "convert/drive_failures.h"
#include "convert/log_stages.h"
#include "platform/exit_status.h"
#include "platform/services.h"

using namespace convert;

namespace {

constexpr uint16_t kTableFullRow = 10;
constexpr const char kTableFullText[] = "Table full: only the first 12000 defects are sorted.";

void reset_drive() {
  ata_reset();
  note_drive_command(ata_op::kRecalibrate, false, 0, kNoRecord);
}

// Stages 3 to 7; the first failure ends the run.
FileFailure run_stages() {
  FileFailure failure = log_read_header();
  if (failure != FileFailure::kNone) return failure;
  failure = log_read_records();
  if (failure != FileFailure::kNone) return failure;

  if (convert_run.record_count > kDefectTableEntries) {
    con_goto(kFirstColumn, kTableFullRow);
    con_print("%s", kTableFullText);
  }
  run_facts.stage = RunStage::kSort;
  convert_run.sorted_count = log_sort_defects(convert_run.stored_count);

  run_facts.stage = RunStage::kSortedLists;
  failure = log_write_sorted_txt(convert_run.model_text, convert_run.serial_text,
                                 convert_run.stored_count, convert_run.sorted_count);
  if (failure != FileFailure::kNone) return failure;
  failure = log_write_sorted_bin(convert_run.sorted_count);
  if (failure != FileFailure::kNone) return failure;
  run_facts.stage = RunStage::kExport;
  return log_write_dft(convert_run.sorted_count);
}

}  // namespace

uint16_t log_convert() {
  convert_reset_state();
  run_facts.stage = RunStage::kDriveReset;
  // The readiness check of the first reset reads the status before any command has written
  // the device register: with device 1 (absent) or the board still selected, every command of
  // the run would stop at its prompt.
  ata_select_drive();
  reset_drive();
  reset_drive();
  const FileFailure failure = run_stages();
  if (failure != FileFailure::kNone) {
    run_facts.file_failure = static_cast<FileFailureKind>(failure);
    run_facts.file_failure_stage = run_facts.stage;
    log_failure_exit(failure);
    run_facts.stage = RunStage::kEnded;
    return exit_status::kFileFailure;
  }
  run_facts.stage = RunStage::kEnded;
  return drive_commands_failed() ? exit_status::kReadWithErrors : exit_status::kComplete;
}
