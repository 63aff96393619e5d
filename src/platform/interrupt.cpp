#include "platform/interrupt.h"

#include "platform/exit_status.h"
#include "platform/services.h"

namespace platform {

namespace {
extern "C" void on_interrupt(int) {
  interrupt_flag = 1;
}
}  // namespace

void catch_interrupt() {
  struct sigaction action = {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read or sleep returns at once, so the flag is seen without delay.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

void request_interrupt() {
  interrupt_flag = 1;
}

void clear_interrupt() {
  interrupt_flag = 0;
}

void end_interrupted_run() {
  // Lowered first: the end of the run must not stop itself again.
  clear_interrupt();
  sys_exit(exit_status::kAborted);
}

}  // namespace platform
