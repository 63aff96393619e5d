// The conversion of the drive's error log into the five files in defects\.
#pragma once

#include <cstdint>

// Always returns, also after the failure exit. The result is the process's exit status: 0 when
// every file was written (or only defect.dft refused), 1 after the failure exit.
uint16_t log_convert();
