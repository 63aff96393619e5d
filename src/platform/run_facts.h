// What a run did, as its record (defects/qrxlog-run.json) and its summary line tell it: where the
// configuration came from, what the PCI set-up and the controller board answered, which drive
// commands failed, and how far the run got. The layers note each fact where it happens; the run's
// end writes them out. Part of the process's state (process_state.h), so reset with it.
#pragma once

#include <cstdint>

#include "platform/backend.h"

// ---- The configuration ------------------------------------------------------------------------

enum class ConfigSource : uint8_t { kNoFile, kCurrentDirectory, kCDrive };

constexpr int kConfigKeyCount = 8;
constexpr int kConfigValueChars = 4;

// One key of PCI_CONF.ADR as the file has it.
struct ConfigKeyReading {
  bool found;                       // KEY= stands after the section header
  uint8_t text[kConfigValueChars];  // the four characters after the '=' (0 past the window)
  uint16_t value;                   // what the digit rule makes of them
};

// The last reading of the configuration. The values used are card_config.
struct ConfigReading {
  ConfigSource source;
  bool unreadable;  // the file was there, but reading it failed: the defaults
  bool complete;    // every key the run needs was found: the file's values are used
  ConfigKeyReading keys[kConfigKeyCount];
};

// ---- The PCI set-up and the controller board --------------------------------------------------

constexpr int kSurveyInstances = 4;
constexpr int kSurveyBarWords = 4;  // BAR0 low, BAR0 high, BAR1 low, BAR1 high

// What the last card_configure found on the PCI bus.
struct CardSurvey {
  bool asked;            // card_enable was 1, so the bus was searched
  uint16_t found;        // instances that answered the search
  uint16_t read_back;    // instances read back after the placement
  uint8_t failure_code;  // the PCI code shown at (40,10); 0 when none was
  uint16_t bars_found[kSurveyInstances][kSurveyBarWords];   // the R lines
  uint16_t bars_placed[kSurveyInstances][kSurveyBarWords];  // the W lines
};

enum class BoardLoad : uint8_t { kNotAsked, kSkipped, kTimedOut, kDone };

struct BoardReport {
  BoardLoad load;
  uint8_t first_reply;  // after the load frame (0xD9: still loading)
  uint8_t load_status;  // read after the load, when load is kDone
  bool command_sent;    // the bring-up's command frame went out
  uint8_t command_status;
};

// ---- The drive ----------------------------------------------------------------------------------

// The condition that the drive layer decoded first during one command, with the registers it
// decided on; code 0 while there was none. Cleared when a command is issued.
struct DriveCondition {
  uint16_t code;
  uint8_t status;
  uint8_t error;
  bool error_read;      // the error register was read (ERR was set)
  uint16_t words_read;  // data words the transfer moved into the sector buffer
  uint8_t last_status;  // the status register as the drive layer last read it
};

constexpr uint16_t kNoRecord = 0xFFFF;  // a command that reads no record (a record index is lower)

// Failed drive commands in runs: consecutive commands that failed alike (same command, registers,
// code and data moved, for consecutive records) share one entry.
struct DriveFailure {
  uint8_t command;
  uint8_t status;
  uint8_t error;
  bool error_read;
  uint16_t code;
  uint16_t words_read;
  bool has_lba;
  uint16_t first_lba;
  uint16_t first_record;  // kNoRecord for the resets, IDENTIFY and the log header
  uint16_t commands;      // in the run; their LBAs and records count up from the first
};

constexpr int kListedDriveFailures = 1024;

struct DriveFailures {
  uint32_t total;     // failed commands
  uint32_t unlisted;  // of them, in runs that no longer fitted the list
  uint16_t listed;
  DriveFailure runs[kListedDriveFailures];
};

// ---- How far the run got ------------------------------------------------------------------------

enum class RunStage : uint8_t {
  kBringUp,
  kDriveReset,
  kIdentify,
  kLogHeader,
  kRecords,
  kSort,
  kSortedLists,
  kExport,
  kEnded,
};

// The failure exit's kind, as FileFailure numbers it (0: none).
using FileFailureKind = uint8_t;

struct RunFacts {
  platform::CalendarTime started;
  RunStage stage;
  uint16_t record;  // in kRecords: the record being read
  FileFailureKind file_failure;
  RunStage file_failure_stage;
  ConfigReading config;
  CardSurvey cards;
  BoardReport board;
  DriveCondition drive_condition;
  DriveFailures drive_failures;
};
