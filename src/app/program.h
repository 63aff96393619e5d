// The program's main sequence: one start is one run.
#pragma once

// Clears the screen, brings up the card, converts the log, and ends the process with the
// conversion's exit status. Does not return.
[[noreturn]] void program_main();
