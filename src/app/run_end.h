// What a run leaves besides its five files: the run record in defects/ (for a run that reached
// the drive) and one summary line on standard error.
#pragma once

// Notes the start of the run and has sys_exit call end_run at its end. `program` names the
// executable ("qrxlog", "qrxsim") in the record and the line.
void begin_run(const char* program);

// The conversion is about to overwrite the files in defects/: a record of an earlier run there
// would no longer describe them, so it goes, whatever becomes of this run's.
void reach_drive();

// Writes the record and the line for a run that ends with `status`. sys_exit calls it; qrxsim
// calls it too when the machine, not the program, ends the run.
void end_run(int status);
