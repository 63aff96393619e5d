/*
 * Runs the stages of a run in order, with begin_run first so that an exit during the bring-up
 * already finds end_run hooked in.
 */
#include "app/program.h"

#include "app/run_end.h"
#include "ata/ata_state.h"
#include "card/bring_up.h"
#include "card/card_state.h"
#include "convert/convert_state.h"
#include "convert/log_convert.h"
#include "platform/services.h"

void program_reset() {
  card_reset_state();
  ata_reset_state();
  convert_reset_state();
}

void program_main(const char* program) {
  begin_run(program);
  con_clear();
  card_bring_up();
  reach_drive();
  sys_exit(log_convert());
}
