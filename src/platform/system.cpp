// Clock and process services.
#include <cstdlib>

#include "platform/process_state.h"
#include "platform/services.h"

void sys_get_date(DosDate* date) {
  const platform::CalendarTime now = platform::backend().clock->now();
  date->year = now.year;
  date->day = now.day;
  date->month = now.month;
}

void sys_get_time(DosTime* time) {
  // The clock is read anew here, so a date fetched just before midnight may not belong to this
  // time.
  const platform::CalendarTime now = platform::backend().clock->now();
  time->minute = now.minute;
  time->hour = now.hour;
  time->hundredths = now.hundredths;
  time->second = now.second;
}

// Files are closed first, then the display shows its final screen; the optional end_of_run hook
// runs last before the exit.
void sys_exit(uint16_t status) {
  platform::close_all_files();
  const platform::Backend& b = platform::backend();
  if (b.display != nullptr) b.display->finish(platform::screen());
  // A status of 300 (0x12C) ends as 44 (0x2C).
  const int exit_status = status & 0xFF;
  if (auto* end_of_run = platform::state().end_of_run) end_of_run(exit_status);
  b.process->exit(exit_status);
  std::abort();  // a backend's exit does not return
}
