// The words the run record and the summary line use for the run's facts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/process_state.h"

// "READ SECTORS", "IDENTIFY DEVICE", "RECALIBRATE".
const char* drive_command_name(uint8_t command);
// The drive condition of a DriveStatusCode, e.g. "uncorrectable data (UNC)"; for code 0 (a read
// that ended on a clean status without its data) "no data".
const char* drive_condition_name(uint16_t code);
// "bring-up", "drive reset", "identify", "log header", "records", "sort", "sorted lists",
// "export", "ended".
const char* run_stage_name(RunStage stage);
// The failure exit's kind: "create", "write", "close".
const char* file_failure_name(FileFailureKind kind);
// "not asked", "skipped", "timed out", "done".
const char* board_load_name(BoardLoad load);
// The host file that the configuration came from, as an absolute path; empty for none.
std::string config_host_file(ConfigSource source);
// Whether the run reached the drive (the conversion began): only then is there a record.
bool run_reached_drive();
// Records the read-out got through: all of them once it is over.
uint16_t records_read();
