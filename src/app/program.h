// The program's main sequence: one start is one run.
#pragma once

// Clears the screen, brings up the card, converts the log, and ends the process with the run's
// exit status, leaving its record and summary line (run_end.h). `program` names the executable.
// Does not return.
[[noreturn]] void program_main(const char* program);
