// The one line that sums a run up on standard error once its screen has closed, e.g.
// "qrxlog: 300 records, 3 reads failed (LBA 17, 18, 40): their records repeat the one before;
// files in defects/".
#pragma once

#include <string>

// From the run's facts; `program` is the line's prefix, `status` the exit status.
std::string run_summary(const char* program, int status);
