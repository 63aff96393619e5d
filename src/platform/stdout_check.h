// The last thing a program does with its standard output: make sure that it was all written.
//
// Output goes into a buffer, and a full disk, a closed pipe or /dev/full only shows when the
// buffer is written out. A program that ends without flushing and closing its standard output
// itself would report success for a report that nobody received.
#pragma once

namespace platform {

// Flushes std::cout and stdout and closes stdout. True when everything written to them reached
// the file; otherwise one line on standard error, "PROGRAM: cannot write the standard output:
// REASON", and false: the caller then ends with a failure status of its own.
bool close_stdout(const char* program);

}  // namespace platform
