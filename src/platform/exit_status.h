// Every exit status of qrxlog and qrxsim, in one table, so that no two outcomes share one and
// each has one meaning wherever it is printed (the run record, --help, the summary line).
#pragma once

namespace exit_status {

// The outcomes of a run.
constexpr int kComplete = 0;        // every file written, every drive command carried out
constexpr int kFileFailure = 1;     // an output file could not be created, written or closed
constexpr int kReadWithErrors = 9;  // the files are complete, but some drive commands failed
constexpr int kNothingRead = 10;    // the card's bring-up ended the run before the drive
constexpr int kAborted = 130;       // Ctrl+C, or another signal that ends a run (128 + SIGINT,
                                    // as a shell has it)

// Refusals before the run, each with one line on standard error.
constexpr int kBadCommandLine = 2;    // an unknown option
constexpr int kNoPortAccess = 4;      // the kernel gives no I/O port access
constexpr int kNoPciAccess = 5;       // the PCI configuration space cannot be reached
constexpr int kNoTerminal = 6;        // no terminal of at least 80 x 25
constexpr int kPortsNotTheCards = 7;  // a port block of the configuration is a driver's, or its
                                      // owner cannot be told
constexpr int kConfigWarnings = 11;   // qrxlog --check-config: something to look at

// qrxsim's own.
constexpr int kNoKeysLeft = 3;          // the program waited for a key; the script had none left
constexpr int kProtocolViolations = 8;  // a simulated device refused some of the program's traffic
constexpr int kConfigurationMismatch = 12;  // the configuration names another board than the
                                            // simulated one

// What `status` means, in a few words ("complete", "read with errors", ...); "unknown" for a
// value of no table.
const char* name(int status);
// One sentence for the status, as --help and the manual pages give it.
const char* meaning(int status);

}  // namespace exit_status
