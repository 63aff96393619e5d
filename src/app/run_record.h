// The run record, defects/qrxlog-run.json: what one run did and how it ended, for the operator,
// the stick's end screen and the report tools. Its format is documented in
// docs/qrxlog-run.md and checked by docs/qrxlog-run.schema.json.
#pragma once

#include <string>

#include "platform/backend.h"

// Where the record goes, as the program's other files do.
constexpr const char kRunRecordPath[] = "defects\\qrxlog-run.json";
constexpr int kRunRecordFormatVersion = 1;

struct RunEnd {
  const char* program;  // "qrxlog", "qrxsim"
  int status;           // the exit status (platform/exit_status.h)
  platform::CalendarTime ended;
};

// The record's text from the run's facts (run_facts, card_config, convert_run).
std::string run_record_json(const RunEnd& end);
