/*
 * Turns an exit status into text. Both public functions run the same linear search over one
 * constant table and differ in the column they return and in their fallback text. Neither returns
 * null, so the result can be printed unchecked.
 */
#include "platform/exit_status.h"

namespace exit_status {

namespace {

struct Entry {
  int status;
  const char* name;
  const char* meaning;
};

// Rows are found by status, not by position, so their order is free; of two rows with the same
// status the first would win. A status constant with no row here reads as "unknown".
constexpr Entry kTable[] = {
    {kComplete, "complete", "the run is complete: every file written, every drive command done"},
    {kFileFailure, "file failure",
     "an output file could not be created, written or closed; the files are incomplete"},
    {kBadCommandLine, "bad command line", "the command line is wrong; nothing was touched"},
    {kNoKeysLeft, "no keys left", "the program waited for a key and the key script had none left"},
    {kNoPortAccess, "no port access", "the kernel gives no access to the I/O ports"},
    {kNoPciAccess, "no PCI access", "the PCI configuration space cannot be reached"},
    {kNoTerminal, "no terminal", "no usable terminal of at least 80x25"},
    {kPortsNotTheCards, "ports not the card's",
     "a port block that the configuration places belongs to a kernel driver, or /proc/ioports "
     "cannot tell who owns it"},
    {kProtocolViolations, "protocol violations", "a simulated device recorded protocol violations"},
    {kReadWithErrors, "read with errors", "the files are complete, but some drive commands failed"},
    {kNothingRead, "nothing read",
     "the card's bring-up ended the run (Time out, or the board not ready): nothing was read"},
    {kConfigWarnings, "configuration warnings",
     "the configuration holds something to look at (qrxlog --check-config)"},
    {kConfigurationMismatch, "configuration mismatch",
     "the configuration names another board than the simulated one"},
    {kAborted, "aborted",
     "stopped by Ctrl+C, or by SIGTERM, SIGHUP or SIGQUIT; the files are incomplete"},
};

// The result points into the constant table, so it stays valid for the whole run; null means that
// no row has the status.
const Entry* find(int status) {
  for (const Entry& entry : kTable) {
    if (entry.status == status) return &entry;
  }
  return nullptr;
}

}  // namespace

// For example, 9 gives "read with errors", while 13 matches no row and gives "unknown".
const char* name(int status) {
  const Entry* entry = find(status);
  return entry != nullptr ? entry->name : "unknown";
}

const char* meaning(int status) {
  const Entry* entry = find(status);
  return entry != nullptr ? entry->meaning : "an exit status of no table";
}

}  // namespace exit_status
