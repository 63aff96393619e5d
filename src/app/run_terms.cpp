/*
 * Turns the codes and enums kept in `run_facts` into fixed words, and works out from the same
 * facts how far a run got. The naming functions are plain switches that return string literals, so
 * the caller frees nothing and a value without a case still gets a word. The others read the
 * shared run state as it stands at the call, so their answers change while a run goes on.
 */
#include "app/run_terms.h"

#include <filesystem>
#include <system_error>

#include "ata/ata_constants.h"
#include "card/card_config.h"
#include "convert/convert_state.h"
#include "convert/log_stages.h"
#include "platform/dos_path.h"

const char* drive_command_name(uint8_t command) {
  switch (command) {
    case ata_op::kRecalibrate:
      return "RECALIBRATE";
    case ata_op::kReadSectors:
      return "READ SECTORS";
    case ata_op::kIdentifyDevice:
      return "IDENTIFY DEVICE";
    default:
      return "unknown command";
  }
}

const char* drive_condition_name(uint16_t code) {
  switch (code) {
    case drive_code::kNone:
      return "no data";
    case drive_code::kAddressMarkNotFound:
      return "address mark not found (AMNF)";
    case drive_code::kIdNotFound:
      return "sector ID not found (IDNF)";
    case drive_code::kUncorrectable:
      return "uncorrectable data (UNC)";
    case drive_code::kWriteFault:
      return "write fault (DF)";
    case drive_code::kCorrected:
      return "corrected data (CORR)";
    case drive_code::kAborted:
      return "command aborted (ABRT)";
    case drive_code::kTrack0NotFound:
      return "track 0 not found (TK0NF)";
    // `decode_error_register` falls back to this code when ERR is set but none of ABRT, TK0NF,
    // AMNF, IDNF and UNC is.
    case drive_code::kOtherError:
      return "error without a known bit (BBK or none)";
    case drive_code::kSeekNotComplete:
      return "seek not complete (DSC clear)";
    case drive_code::kBusy:
      return "busy (BSY)";
    case drive_code::kNotReady:
      return "not ready (DRDY clear)";
    default:
      return "unknown condition";
  }
}

const char* run_stage_name(RunStage stage) {
  switch (stage) {
    case RunStage::kBringUp:
      return "bring-up";
    case RunStage::kDriveReset:
      return "drive reset";
    case RunStage::kIdentify:
      return "identify";
    case RunStage::kLogHeader:
      return "log header";
    case RunStage::kRecords:
      return "records";
    case RunStage::kSort:
      return "sort";
    case RunStage::kSortedLists:
      return "sorted lists";
    case RunStage::kExport:
      return "export";
    case RunStage::kEnded:
      break;
  }
  // Reached for `kEnded` and for a value outside the enum.
  return "ended";
}

const char* file_failure_name(FileFailureKind kind) {
  switch (static_cast<FileFailure>(kind)) {
    case FileFailure::kCreate:
      return "create";
    case FileFailure::kWrite:
      return "write";
    case FileFailure::kClose:
      return "close";
    case FileFailure::kNone:
      break;
  }
  return "none";
}

const char* board_load_name(BoardLoad load) {
  switch (load) {
    case BoardLoad::kNotAsked:
      return "not asked";
    case BoardLoad::kSkipped:
      return "skipped";
    case BoardLoad::kTimedOut:
      return "timed out";
    case BoardLoad::kDone:
      break;
  }
  return "done";
}

bool run_reached_drive() {
  return run_facts.stage != RunStage::kBringUp;
}

uint16_t records_read() {
  // A run that went to the failure exit got as far as the stage that failed.
  const RunStage reached =
      run_facts.file_failure != 0 ? run_facts.file_failure_stage : run_facts.stage;
  // Relies on the order of the `RunStage` enumerators: the stages before the read-out must compare
  // lower than `kRecords`. A file failure in the export stage, for instance, passes both tests and
  // yields the full count.
  if (reached < RunStage::kRecords) return 0;
  if (reached == RunStage::kRecords) return run_facts.record;
  return convert_run.record_count;
}

std::string config_host_file(ConfigSource source) {
  const char* dos = cfg_file_path(source);
  if (dos == nullptr) return "";
  const auto host = platform::map_dos_path(dos, platform::backend().c_drive_dir);
  if (!host) return "";
  std::error_code error;
  // With an error code `absolute` does not throw; on failure the mapped path is returned as it is.
  // `lexically_normal` works on the text alone, turning "/a/./b/../c" into "/a/c".
  const std::filesystem::path absolute = std::filesystem::absolute(*host, error);
  return error ? *host : absolute.lexically_normal().string();
}
