// Ctrl+C, and every other signal that asks a process to end: the operator's way out of a run at
// any moment, at a prompt or between records. The signal only raises a flag; the services see it
// at their next call and end the run there, with the files closed, the terminal given back and
// the run's record written (sys_exit), with the aborted status whichever signal it was.
#pragma once

#include <csignal>

namespace platform {

// The signals that end a run in order: Ctrl+C (SIGINT), Ctrl+\ (SIGQUIT), the terminal's hangup
// (SIGHUP) and kill's default (SIGTERM).
inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Lets each of kEndingSignals raise the flag instead of killing the process. Installed before
// the terminal is taken over, so that ncurses keeps its hands off them (its own handler would end
// the process with status 1, the status of a file failure).
void catch_interrupt();

// The signal that raised the flag (SIGINT for a Ctrl+C that arrives as a key), or 0.
inline volatile std::sig_atomic_t interrupt_flag = 0;

inline bool interrupt_requested() {
  return interrupt_flag != 0;
}
void request_interrupt();
void clear_interrupt();

// The signal that ended the run, once end_interrupted_run has been called; 0 before.
int ending_signal();

// Ends the run with exit_status::kAborted through sys_exit.
[[noreturn]] void end_interrupted_run();

// How many InterruptHolds are alive: while any is, the services leave a Ctrl+C for later.
inline int interrupt_holds = 0;

// Ends the run as the operator asked, if they did. Called by every service before it acts.
inline void stop_if_interrupted() {
  if (interrupt_requested() && interrupt_holds == 0) [[unlikely]]
    end_interrupted_run();
}

// For its lifetime, a Ctrl+C waits for the first service called after it: for steps that must be
// done together or not at all, such as one record written to both of its files. No key is read
// while one is held.
class InterruptHold {
 public:
  InterruptHold() { ++interrupt_holds; }
  ~InterruptHold() { --interrupt_holds; }
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;
};

}  // namespace platform
