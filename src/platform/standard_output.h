// Whether what a program printed reached its standard output. A full disk or a closed pipe
// behind standard output shows only when the buffer is written out and closed; a program that
// never asks would end with success and print nothing.
#pragma once

namespace platform {

// Writes out and closes standard output. True when all of it was written; else one line
// ("PROGRAM: cannot write the standard output: REASON") on standard error, and false.
bool finish_standard_output(const char* program);

}  // namespace platform
