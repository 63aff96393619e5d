#include "app/program.h"

#include "card/bring_up.h"
#include "convert/log_convert.h"
#include "platform/services.h"

void program_main() {
  con_clear();
  card_bring_up();
  sys_exit(log_convert());
}
