// The program's main sequence: one start is one run.
#pragma once

// Gives the card, ATA and conversion layers' state as a fresh process has it. A front end calls
// it once it has installed its backend (which starts the process's own state afresh), before the
// run; so two runs in one process are two fresh processes.
void program_reset();

// Clears the screen, brings up the card, converts the log, and ends the process with the run's
// exit status, leaving its record and summary line (run_end.h). `program` names the executable.
// Does not return.
[[noreturn]] void program_main(const char* program);
