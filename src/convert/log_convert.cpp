// The conversion run: its stages in order, and the failure exit that any file failure leads to.
#include "convert/log_convert.h"

#include "ata/ata_command.h"
#include "convert/convert_constants.h"
#include "convert/log_stages.h"
#include "platform/services.h"

using namespace convert;

namespace {

constexpr uint16_t kExitDone = 0;
constexpr uint16_t kExitFailed = 1;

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
  convert_run.sorted_count = log_sort_defects(convert_run.stored_count);

  failure = log_write_sorted_txt(convert_run.model_text, convert_run.serial_text,
                                 convert_run.stored_count, convert_run.sorted_count);
  if (failure != FileFailure::kNone) return failure;
  failure = log_write_sorted_bin(convert_run.sorted_count);
  if (failure != FileFailure::kNone) return failure;
  return log_write_dft(convert_run.sorted_count);
}

}  // namespace

uint16_t log_convert() {
  convert_reset_state();
  // The readiness check of the first reset reads the status before any command has written
  // the device register: with device 1 (absent) or the board still selected, every command of
  // the run would stop at its prompt.
  ata_select_drive();
  ata_reset();
  ata_reset();
  const FileFailure failure = run_stages();
  if (failure == FileFailure::kNone) return kExitDone;
  log_failure_exit(failure);
  return kExitFailed;
}
