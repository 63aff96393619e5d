#include "platform/interrupt.h"

#include "platform/exit_status.h"
#include "platform/services.h"

namespace platform {

namespace {

int signal_that_ended = 0;

extern "C" void on_ending_signal(int signal) {
  interrupt_flag = signal;
}

}  // namespace

void catch_interrupt() {
  struct sigaction action = {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read or sleep returns at once, so the flag is seen without delay.
  action.sa_flags = 0;
  for (const int signal : kEndingSignals) sigaction(signal, &action, nullptr);
}

void request_interrupt() {
  interrupt_flag = SIGINT;
}

void clear_interrupt() {
  interrupt_flag = 0;
}

int ending_signal() {
  return signal_that_ended;
}

void end_interrupted_run() {
  signal_that_ended = interrupt_flag;
  // Lowered first: the end of the run must not stop itself again.
  clear_interrupt();
  sys_exit(exit_status::kAborted);
}

}  // namespace platform
