/*
 * Ties a run's end to its start: begin_run keeps the name and start time and hooks in end_run,
 * which prints the summary line and, once the drive was reached, writes the record.
 */
#include "app/run_end.h"

#include <cstdio>
#include <string>

#include "app/run_record.h"
#include "app/run_summary.h"
#include "app/run_terms.h"
#include "platform/process_state.h"
#include "platform/process_state.h"
#include "platform/services.h"

namespace {
const char* program_name = "qrxlog";
}  // namespace

void begin_run(const char* program) {
  // Only the pointer is kept, so the string must last until end_run.
  program_name = program;
  run_facts.started = platform::backend().clock->now();
  platform::state().end_of_run = end_run;
}

void reach_drive() {
  file_delete(kRunRecordPath);
}

void end_run(int status) {
  std::string line = run_summary(program_name, status);
  if (run_reached_drive()) {
    const RunEnd end = {program_name, status, platform::backend().clock->now()};
    if (!platform::replace_file(kRunRecordPath, run_record_json(end))) {
      line += "; the run record defects/qrxlog-run.json could not be written";
    }
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}
