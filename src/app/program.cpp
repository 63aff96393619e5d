#include "app/program.h"

#include "app/run_end.h"
#include "card/bring_up.h"
#include "convert/log_convert.h"
#include "platform/services.h"

void program_main(const char* program) {
  begin_run(program);
  con_clear();
  card_bring_up();
  reach_drive();
  sys_exit(log_convert());
}
