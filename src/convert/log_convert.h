// The conversion of the drive's error log into the five files in defects\.
#pragma once

#include <cstdint>

// Always returns, also after the failure exit. The result is the process's exit status
// (platform/exit_status.h): complete when every file was written (or only defect.dft refused)
// and every drive command was carried out, read with errors when the files were written but
// some drive command failed, file failure after the failure exit.
uint16_t log_convert();
