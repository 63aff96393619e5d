// The whole program through the qrxsim executable under every fault of the simulated machine, one
// row each: the run ends within its time budget (simulated card time), the screen shows the
// failure's texts at their positions, the exit status is the failure's, and exactly the expected
// files are left in defects, each with its size.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sim/drive/log_image.h"
#include "tests/support/protocol_summary.h"

namespace {

namespace fs = std::filesystem;

// Exactly the widths of the drive's fields, so that no padding enters the files' sizes.
const std::string kModel40 = "QRX FAULT SUITE DRIVE MODEL TEXT, FORTY.";
const std::string kSerial20 = "FAULT-SUITE-SERIAL20";
constexpr size_t kModelShown = 38;

// The drive's log: six records whose last repeats the second key, so N = 6 and S = 5.
constexpr uint64_t kRecordLbas[] = {0x100000, 0x200000, 0x300000, 0x400000, 0x500000, 0x200000};
constexpr uint16_t kRecords = 6;
constexpr uint16_t kSorted = 5;
// Record 2 sits at LBA 4; when it cannot be read, it repeats record 1, whose key is already
// repeated by record 5: one more mark.
constexpr uint32_t kUnreadableLba = 4;
constexpr uint16_t kSortedWithUnreadable = 4;

// The exit statuses of the outcomes.
constexpr int kNothingRead = 10;    // the bring-up ended the run
constexpr int kReadWithErrors = 9;  // the files are complete, some drive commands failed
constexpr int kAborted = 130;       // Ctrl+C

// Every wait of the program has its budget; a run beyond these is a hang cut short.
constexpr double kBringUpSeconds = 100;    // load wait, 8 s revision wait, line resets
constexpr double kBusyWaitSeconds = 120;   // one busy wait of 20000 timer units, with its polls
constexpr double kWorkingRunSeconds = 10;  // the whole run on a working machine

// A drive whose reads never deliver data: the record count is taken from a zeroed buffer.
constexpr uint16_t kCountFromZeros = 65534;
constexpr uint16_t kTableEntries = 12000;

// File sizes from the formats of the five files.
constexpr int64_t defect_bin_size(int64_t n) {
  return 16 + 8 * n;
}
constexpr int64_t defect_txt_size(int64_t n) {
  return 270 + 45 * n;
}
constexpr int64_t sorted_bin_size(int64_t s) {
  return 2 + 4 * s;
}
constexpr int64_t kDftSize = 67 + 4000 * 9 + 258;
constexpr int64_t kCrLf = 2;
// sorted.txt for the model and serial given (lengths as stored), run on 3.2.2004 at 9:05:07.
int64_t sorted_txt_size(int64_t s, size_t model_chars = kModelShown,
                        size_t serial_chars = kSerial20.size()) {
  const int64_t stars = 52 + kCrLf;
  const int64_t date = std::string("File Creation Date: 3.2.2004").size() + kCrLf;
  const int64_t time = std::string("File Creation Time:  9:05:07").size() + kCrLf;
  const int64_t model = std::string("Drive Model: ").size() + model_chars + kCrLf;
  const int64_t serial = std::string("Drive Serial: ").size() + serial_chars + kCrLf;
  const int64_t counts = std::string("All Defects: 00000").size() + kCrLf +
                         std::string("Sorted Defects: 00000").size() + kCrLf;
  const int64_t entry = std::string("00001  LBA: 00000000").size() + kCrLf;
  return 3 * stars + kCrLf + date + time + model + serial + counts + kCrLf + s * entry;
}

// Bytes that reach the disk before each stage, in the order the program writes them.
constexpr int64_t kBeforeRecords = 16 + 270;
constexpr int64_t kPerRecord = 8 + 45;
constexpr int64_t kBeforeSortedTxt = defect_bin_size(kRecords) + defect_txt_size(kRecords);
const int64_t kBeforeDft = kBeforeSortedTxt + sorted_txt_size(kSorted) + sorted_bin_size(kSorted);

constexpr const char* kFileNames[] = {"defect.bin", "defect.txt", "sorted.txt", "sorted.bin",
                                      "defect.dft"};
constexpr int64_t kAbsent = -1;
constexpr int64_t kLeftAlone = -2;  // the planted entry is still there, as it was

// A text the screen must show, (column, row) 1-based, in UTF-8.
struct ScreenText {
  int column;
  int row;
  std::string text;
};

enum class Workdir {
  kDefectsDir,          // an empty defects directory
  kNoDefectsDir,        // none
  kReadOnlySortedBin,   // defects holds a read-only sorted.bin from an earlier run
  kIncompleteConfig,    // defects, and a PCI_CONF.ADR without DEVICE
  kConfigFifo,          // defects, and a FIFO by the name of PCI_CONF.ADR
  kDefectsSymlink,      // defects is a symlink to a directory elsewhere
  kPlanted,             // defects holds the row's planted entry in an output file's place
  kRevisionZeroConfig,  // defects, and a PCI_CONF.ADR for a revision 0 board
};

// What a hostile user may leave in an output file's place, next to a victim file outside defects.
enum class Plant {
  kNone,
  kSymlinkToVictim,
  kDanglingSymlink,  // to a name beside the victim that does not exist
  kFifo,
  kDevice,  // the kernel's null device
  kDirectory,
};

// The size of each output file after the run; kAbsent: the file must not exist.
struct Files {
  int64_t bin, txt, sorted_txt, sorted_bin, dft;
  int64_t of(size_t k) const {
    const int64_t sizes[] = {bin, txt, sorted_txt, sorted_bin, dft};
    return sizes[k];
  }
};
constexpr Files kNoFiles = {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent};

struct FaultCase {
  const char* name;
  std::string options{};  // qrxsim options for the fault
  std::string keys{};     // the operator's keys; empty: none
  Workdir workdir = Workdir::kDefectsDir;
  int status;
  double max_seconds;
  double min_seconds = 0;
  std::vector<ScreenText> screen;
  Files files;
  // A record that the drive could not deliver and that so repeats the one before it.
  std::optional<int> repeated_record = std::nullopt;
  // With Workdir::kPlanted: what stands where, in place of the output file kFileNames[planted_at].
  Plant plant = Plant::kNone;
  size_t planted_at = 0;
  // Whether the run leaves its record, defects/qrxlog-run.json, with the row's status: every run
  // that reached the drive does, unless the disk is full or there is no defects directory.
  bool record = true;
};


const std::string kOldSortedBin = "earlier";
const std::string kVictim = "a file the run must not touch";
// Device numbers of the kernel's null device.
constexpr int kMemMajor = 1, kNullMinor = 3;
// Far beyond the slowest row, even under valgrind or the sanitizers on a loaded machine: only a
// run blocked for good takes this long.
constexpr int kRunLimitSeconds = 1800;
const std::string kConfigWithoutDevice =
    "[VEK_50]\r\nQRX_EN=0001\r\nVENDOR=8086\r\nBAR_0=01E8\r\nOFFSET=0206\r\n"
    "PCB_NUM=0003\r\nPCB_REV=0004\r\nPCB_ADR=0200\r\n";
const std::string kConfigRevisionZero =
    "[VEK_50]\r\nQRX_EN=0001\r\nVENDOR=8086\r\nDEVICE=0003\r\nBAR_0=01E8\r\nOFFSET=0206\r\n"
    "PCB_NUM=0003\r\nPCB_REV=0000\r\nPCB_ADR=0200\r\n";

// Texts of the bring-up, the drive layer and the conversion, at their places.
const ScreenText kConfigDefaults = {5, 1, "F Auto ADRES"};
const ScreenText kClosing = {3, 14, "Files: defect.*, sorted.* - Created."};
const ScreenText kLoadingCovered = {36, 3, "      LOADING PCB -->"};
const ScreenText kLoadTimeOut = {36, 17, "Time out"};
const ScreenText kLoadAbort = {36, 19, "ТЕСТ ABORT   ВЫХОД - <ESC>"};
const ScreenText kFailurePrompt = {36, 19, "Operation Aborted   Exit - <ESC>"};
const ScreenText kDrivePrompt = {34, 14, "       For continue press - <ESC>       "};
const ScreenText kBanner = {1, 2, "***** VEM/VEK Error Log Converter (Ver.1.05 03.02.2004) *****"};
const ScreenText kNoModel = {1, 5, "Drive Model:                 "};
const ScreenText kModelLine = {1, 5, "Drive Model: " + kModel40.substr(0, kModelShown)};
const std::string kCreateError = "FILE CREATE ERROR";
const std::string kWriteError = "FILE WRITE ERROR";
const std::string kCloseError = "FILE CLOSE ERROR";

ScreenText board_status(const std::string& message) {
  return {60, 3, message};
}
ScreenText failure(const std::string& message) {
  return {36, 17, message};
}
ScreenText loaded(int record) {
  char text[32];
  std::snprintf(text, sizeof text, "  %5d Defects Loaded...", record);
  return {1, 8, text};
}

// Rows are easier to read with a few fields to a line than with one.
// clang-format off

// A bring-up that ends the run at the status after the load: no file is written.
FaultCase status_after_load(const char* name, const char* status, const std::string& message) {
  return {.name = name, .options = std::string("--board-status ") + status, .keys = "x",
          .status = kNothingRead, .max_seconds = kBringUpSeconds,
          .screen = {kConfigDefaults, kLoadingCovered, board_status(message)},
          .files = kNoFiles};
}

// A drive condition that waits for <ESC> at every command: both resets (each with its RESET
// Error key), IDENTIFY and the header read (each once for the command, once for the transfer);
// the run is stopped at the first record's command, when the script has no key left.
constexpr const char* kKeysUpToFirstRecord = "esc,x,esc,x,esc,esc,esc,esc";
FaultCase drive_never_takes_commands(const char* name, const char* option,
                                     const std::string& message) {
  return {.name = name, .options = option, .keys = kKeysUpToFirstRecord, .status = 3,
          .max_seconds = kBringUpSeconds,
          .screen = {kBanner, kNoModel, loaded(0), {34, 12, message}, kDrivePrompt},
          .files = {defect_bin_size(0), defect_txt_size(0), kAbsent, kAbsent, kAbsent}};
}

std::string disk_full_after(int64_t bytes) { return "--disk-full-after " + std::to_string(bytes); }

// Record 2's sector ends its read with ERR and `error`: the message (if any) of the error bit
// that the decoding takes first stays at (34,12), and the record repeats record 1.
FaultCase error_bits(const char* name, const char* error, const std::string& message,
                     const Files& files) {
  return {.name = name,
          .options = "--drive-error-lba " + std::to_string(kUnreadableLba) + ":" + error,
          .status = kReadWithErrors, .max_seconds = kWorkingRunSeconds,
          .screen = {{34, 12, message}, kClosing},
          .files = files,
          .repeated_record = kUnreadableLba - 2};
}
const std::string kAbortedMessage = "            Aborted Command             ";
const std::string kTrack0Message = "        Track 0 Not Found         ";
const std::string kResetError = "           RESET Error    ";

// An output file that cannot be created, since `plant` stands in its place: FILE CREATE ERROR.
FaultCase planted(const char* name, Plant plant, size_t at, const Files& files) {
  return {.name = name, .keys = "esc", .workdir = Workdir::kPlanted, .status = 1,
          .max_seconds = kBringUpSeconds,
          .screen = {failure(kCreateError), kFailurePrompt},
          .files = files,
          .plant = plant,
          .planted_at = at};
}

std::vector<FaultCase> fault_cases() {
  const Files all = {defect_bin_size(kRecords), defect_txt_size(kRecords),
                     sorted_txt_size(kSorted), sorted_bin_size(kSorted), kDftSize};
  const Files unreadable = {all.bin, all.txt, sorted_txt_size(kSortedWithUnreadable),
                            sorted_bin_size(kSortedWithUnreadable), kDftSize};
  return {
      // Some 3 s of card time; a program that waits where it need not (say, for a data word
      // after the last one) takes seconds more.
      {.name = "working_machine", .status = 0, .max_seconds = kWorkingRunSeconds,
       .screen = {kBanner, kModelLine, loaded(kRecords - 1), {1, 9, "      5 Defects Sorted..."},
                  kClosing},
       .files = all},

      // The bring-up.
      {.name = "no_card", .options = "--cards 0", .keys = "x", .status = kNothingRead,
       .max_seconds = kBringUpSeconds,
       .screen = {kConfigDefaults, {40, 10, "Error pci BAR:  Error:86 "}, kLoadTimeOut, kLoadAbort},
       .files = kNoFiles},
      {.name = "four_cards", .options = "--cards 4", .status = 0, .max_seconds = kBringUpSeconds,
       .screen = {kClosing},
       .files = all},
      // Stopped at the status after the load, so that the PCI lines are still on the screen:
      // the last instance reached is index 3, the one that is not placed.
      {.name = "four_cards_at_the_load_status",
       .options = "--cards 4 --board-status 0x2A", .status = 3,
       .max_seconds = kBringUpSeconds,
       .screen = {{40, 1, "R PCI_BAR:  :"}, {71, 1, " PCB:3"},
                  {40, 2, "W PCI_BAR:  :"}, board_status("Abort comand")},
       .files = kNoFiles,
       .record = false},
      {.name = "silent_board", .options = "--board-silent", .keys = "x", .status = kNothingRead,
       .max_seconds = kBringUpSeconds,
       .screen = {kConfigDefaults, {40, 2, "W PCI_BAR:  :   0 1E9,    0 3ED "}, kLoadTimeOut,
                  kLoadAbort},
       .files = kNoFiles},
      {.name = "acknowledge_stuck", .options = "--board-ack-stuck", .keys = "x",
       .status = kNothingRead, .max_seconds = kBringUpSeconds,
       .screen = {kConfigDefaults, kLoadTimeOut, kLoadAbort},
       .files = kNoFiles},
      status_after_load("status_class_2", "0x2A", "Abort comand"),
      status_after_load("status_class_3", "0x30", "Reset CPU"),
      // 22 characters from column 60: the last one wraps to column 1 of row 4.
      {.name = "status_class_4", .options = "--board-status 0x4F", .keys = "x",
       .status = kNothingRead, .max_seconds = kBringUpSeconds,
       .screen = {kConfigDefaults, kLoadingCovered, board_status("Time out transver dat"),
                  {1, 4, "a "}},
       .files = kNoFiles},
      status_after_load("status_class_A", "0xA1", "Error parametrs"),
      status_after_load("status_class_D", "0xD9", "WAIT"),
      status_after_load("status_class_E", "0xE2", "EEPROM WRITE Error"),
      status_after_load("status_below_16", "0x05", "Unknow errors  5"),
      status_after_load("status_class_C", "0xC3", "Unknow errors C3"),
      status_after_load("status_FF", "0xFF", "Unknow errors FF"),
      // 0xD9 after the load frame and 0xFF never: 400 polls 100 ms apart, then 41,000 ms; the
      // board still answers 0xD9, which is not ready.
      {.name = "load_never_finishes", .options = "--board-load-polls 100000", .keys = "x",
       .status = kNothingRead, .max_seconds = kBringUpSeconds, .min_seconds = 40 + 41,
       .screen = {kConfigDefaults, kLoadingCovered, board_status("WAIT")},
       .files = kNoFiles},
      // The command frame's status is shown and the run goes on whatever it is.
      {.name = "command_frame_not_ready", .options = "--board-command-status 0x2A", .status = 0,
       .max_seconds = kBringUpSeconds,
       .screen = {kClosing},
       .files = all},
      // The card timer never moves: every timed wait gives up, and the run still completes.
      {.name = "timer_stuck", .options = "--timer-stuck", .status = 0, .max_seconds = 300,
       .screen = {kModelLine, kClosing},
       .files = all},

      // A configuration file without one of its keys: the defaults, said at (40,10); stopped at
      // the load status so that the bring-up's screen stays.
      {.name = "configuration_incomplete", .options = "--board-status 0x2A",
       .workdir = Workdir::kIncompleteConfig, .status = 3,
       .max_seconds = kBringUpSeconds,
       .screen = {{5, 1, "Catalog Load"}, {40, 10, "E Auto ADRES"},
                  {40, 2, "W PCI_BAR:  :   0 1E9,"}, board_status("Abort comand")},
       .files = kNoFiles,
       .record = false},

      // A revision 0 board, configured as such: the load's 8 s more, then the whole run.
      {.name = "revision_zero_board", .options = "--board-revision 0",
       .workdir = Workdir::kRevisionZeroConfig, .status = 0, .max_seconds = kBringUpSeconds,
       .min_seconds = 8,
       .screen = {kModelLine, kClosing},
       .files = all},

      // The drive.
      // A drive that stays busy: the first reset's busy wait spends its 20000 timer units (1 ms
      // each on the simulated card), then the prompt; the prompts after it are those of the
      // drive that is not ready, each behind another such wait.
      {.name = "drive_busy", .options = "--drive-busy", .status = 3,
       .max_seconds = kBringUpSeconds + kBusyWaitSeconds, .min_seconds = 20,
       .screen = {kConfigDefaults, {34, 12, "              Drive Buisy            "}, kDrivePrompt},
       .files = kNoFiles},
      drive_never_takes_commands("drive_not_ready", "--drive-not-ready",
                                 "      Drive Not Ready!     "),
      drive_never_takes_commands("seek_not_complete", "--drive-no-seek", " Seek Not Complete "),
      // Only <ESC> answers the drive's prompt: the first reset's prompt stays.
      {.name = "drive_prompt_ignores_other_keys", .options = "--drive-not-ready",
       .keys = "x,space,enter", .status = 3, .max_seconds = kBringUpSeconds,
       .screen = {{34, 12, "      Drive Not Ready!     "}, kDrivePrompt, {40, 1, "R PCI_BAR:  :"}},
       .files = kNoFiles},
      // Ctrl+C at a prompt ends the run there, as the operator's way out: at the bring-up's
      // Time out (nothing was read, no record) and at a drive prompt (the record says where).
      {.name = "ctrl_c_at_the_time_out_prompt", .options = "--cards 0",
       .keys = "ctrl-c", .status = kAborted, .max_seconds = kBringUpSeconds,
       .screen = {kLoadTimeOut, kLoadAbort},
       .files = kNoFiles,
       .record = false},
      {.name = "ctrl_c_at_a_record_prompt", .options = "--drive-not-ready",
       .keys = std::string(kKeysUpToFirstRecord) + ",ctrl-c", .status = kAborted,
       .max_seconds = kBringUpSeconds,
       .screen = {loaded(0), {34, 12, "      Drive Not Ready!     "}, kDrivePrompt},
       .files = {defect_bin_size(0), defect_txt_size(0), kAbsent, kAbsent, kAbsent}},
      // Every command ends with DF: both resets fail (a key each), every transfer still delivers
      // its data, and the last write-fault line stays.
      {.name = "write_fault", .options = "--drive-write-fault", .keys = "x,x",
       .status = kReadWithErrors, .max_seconds = kBringUpSeconds,
       .screen = {kModelLine, {34, 12, "              Write Fault                  "}, kClosing},
       .files = all},
      // CORR after the reset is a non-zero result too: RESET Error and a key, twice; on the
      // transfers it shows nothing.
      {.name = "corrected_data", .options = "--drive-corrected", .keys = "x,x",
       .status = kReadWithErrors, .max_seconds = kBringUpSeconds,
       .screen = {{33, 12, std::string(45, ' ')}, kClosing},
       .files = all},
      // DF and CORR together: DF is decoded first, so the write-fault message stands.
      {.name = "write_fault_and_corrected_data", .options = "--drive-write-fault --drive-corrected",
       .keys = "x,x", .status = kReadWithErrors, .max_seconds = kBringUpSeconds,
       .screen = {kModelLine, {34, 12, "              Write Fault                  "}, kClosing},
       .files = all},
      // Record 2's sector is uncorrectable: no message, and the record repeats record 1.
      // A transfer that waits for data that never comes would take seconds more.
      {.name = "uncorrectable_sector",
       .options = "--drive-error-lba " + std::to_string(kUnreadableLba) + ":0x40",
       .status = kReadWithErrors, .max_seconds = kWorkingRunSeconds,
       .screen = {{1, 9, "      4 Defects Sorted..."}, kClosing},
       .files = {all.bin, all.txt, sorted_txt_size(kSortedWithUnreadable),
                 sorted_bin_size(kSortedWithUnreadable), kDftSize},
       .repeated_record = kUnreadableLba - 2},
      // The error register's bits are decoded ABRT first, then TK0NF, then the three without a
      // message: each row holds a bit that a different order would take first.
      error_bits("error_bits_abort_before_track0", "0x06", kAbortedMessage, unreadable),
      error_bits("error_bits_without_a_message", "0x51", std::string(40, ' '), unreadable),
      error_bits("error_bits_abort_before_uncorrectable", "0x45", kAbortedMessage, unreadable),
      error_bits("error_bits_track0_before_the_rest", "0x53", kTrack0Message, unreadable),
      // A failed reset waits for a key, and the program resets twice: with one key the second
      // reset's prompt is left waiting (its message over the Track 0 message's blanks); with
      // two the run goes on, and the identity's screen clears it.
      {.name = "failed_resets_each_wait_for_a_key", .options = "--drive-error-command 0x10:0x02",
       .keys = "x", .status = 3, .max_seconds = kBringUpSeconds,
       .screen = {{34, 12, kResetError + "        "}},
       .files = kNoFiles},
      {.name = "failed_resets_both_answered", .options = "--drive-error-command 0x10:0x02",
       .keys = "x,x", .status = kReadWithErrors, .max_seconds = kBringUpSeconds,
       .screen = {kModelLine, kClosing},
       .files = all},
      // The drive hangs busy after IDENTIFY's sector: the transfer's busy wait spends its 10,000
      // delays of 1 ms, then the decoding shows the busy message and waits for <ESC>.
      {.name = "drive_hangs_after_a_sector", .options = "--drive-busy-after-sector", .status = 3,
       .max_seconds = kBringUpSeconds, .min_seconds = 10,
       .screen = {kConfigDefaults, {34, 12, "              Drive Buisy            "}, kDrivePrompt},
       .files = kNoFiles},
      // A slow drive: every command busy for 200 ms. The program's busy waits sit it out.
      {.name = "slow_drive", .options = "--drive-busy-us 200000", .status = 0,
       .max_seconds = kBringUpSeconds, .min_seconds = 10 * 0.2,
       .screen = {kModelLine, kClosing},
       .files = all},
      // A RECALIBRATE that takes 100 s outlasts the busy wait after the command (20000 timer
      // units): the decoding finds the drive still busy and asks for <ESC>, and the reset, failed,
      // then waits for any key; none is left.
      {.name = "drive_slower_than_the_busy_wait", .options = "--drive-busy-us 100000000",
       .keys = "esc", .status = 3, .max_seconds = kBringUpSeconds + kBusyWaitSeconds,
       .min_seconds = 20,
       .screen = {{34, 12, kResetError}},
       .files = kNoFiles},
      // A drive of 5 sectors under a log of 6 records: records 3 to 5 (LBA 5 to 7) lie beyond
      // it, their reads end with IDNF (no message), and each repeats record 2.
      {.name = "log_beyond_the_drive", .options = "--drive-capacity 5", .status = kReadWithErrors,
       .max_seconds = kWorkingRunSeconds,
       .screen = {{1, 9, "      3 Defects Sorted..."}, {34, 12, std::string(40, ' ')}, kClosing},
       .files = {all.bin, all.txt, sorted_txt_size(3), sorted_bin_size(3), kDftSize},
       .repeated_record = 5},

      // No read delivers data: model and serial stay empty, the count comes from zeros, every
      // record repeats the header sector, whose key FE FF 00 00 holds a byte 0xFF and so is never
      // marked: the table's 12,000 keys are all listed and the export is refused.
      {.name = "no_drq", .options = "--drive-no-drq", .status = kReadWithErrors,
       .max_seconds = 1200,
       .screen = {kNoModel, loaded(kCountFromZeros - 1),
                  {3, 14, "*.dft format don't support >4000 defects."},
                  {4, 15, "File defect.dft don't created."}},
       .files = {defect_bin_size(kCountFromZeros), defect_txt_size(kCountFromZeros),
                 sorted_txt_size(kTableEntries, 0, 0), sorted_bin_size(kTableEntries), kAbsent}},

      // The disk fills up: in defect.bin's header (a short write), at a record's line, in
      // sorted.txt, in defect.dft's records and in its trailer. What was written stays.
      {.name = "disk_full_in_defect_bin_header", .options = disk_full_after(10),
       .keys = "esc", .status = 1, .max_seconds = kBringUpSeconds,
       .screen = {kModelLine, failure(kWriteError), kFailurePrompt},
       .files = {10, 0, kAbsent, kAbsent, kAbsent},
       .record = false},
      {.name = "disk_full_at_a_record_line",
       .options = disk_full_after(kBeforeRecords + 2 * kPerRecord + 8),
       .keys = "esc",
       .status = 1, .max_seconds = kBringUpSeconds,
       .screen = {loaded(2), failure(kWriteError), kFailurePrompt},
       .files = {defect_bin_size(3), defect_txt_size(2), kAbsent, kAbsent,
                 kAbsent},
       .record = false},
      // sorted.txt reaches the disk when it is closed; the lost bytes are reported there.
      {.name = "disk_full_in_sorted_txt",
       .options = disk_full_after(kBeforeSortedTxt + 100), .keys = "esc",
       .status = 1,
       .max_seconds = kBringUpSeconds,
       .screen = {failure(kCloseError), kFailurePrompt},
       .files = {all.bin, all.txt, 100, kAbsent, kAbsent},
       .record = false},
      {.name = "disk_full_in_defect_dft_records",
       .options = disk_full_after(kBeforeDft + 67 + 9 * 100 + 4), .keys = "esc",
       .status = 1, .max_seconds = kBringUpSeconds,
       .screen = {failure(kWriteError), kFailurePrompt},
       .files = {all.bin, all.txt, all.sorted_txt, all.sorted_bin,
                 67 + 9 * 100 + 4},
       .record = false},
      // The trailer is the last write: a short count there must not pass for a complete file.
      {.name = "disk_full_in_defect_dft_trailer",
       .options = disk_full_after(kBeforeDft + kDftSize - 100), .keys = "esc",
       .status = 1, .max_seconds = kBringUpSeconds,
       .screen = {failure(kWriteError), kFailurePrompt},
       .files = {all.bin, all.txt, all.sorted_txt, all.sorted_bin, kDftSize - 100},
       .record = false},

      // The directory and the files of an earlier run.
      {.name = "missing_defects_directory", .keys = "x,esc",
       .workdir = Workdir::kNoDefectsDir, .status = 1,
       .max_seconds = kBringUpSeconds,
       .screen = {kBanner, kModelLine, failure(kCreateError), kFailurePrompt},
       .files = kNoFiles,
       .record = false},
      // Only <ESC> answers the failure prompt.
      {.name = "failure_prompt_ignores_other_keys", .keys = "x,space,enter",
       .workdir = Workdir::kNoDefectsDir, .status = 3,
       .max_seconds = kBringUpSeconds,
       .screen = {failure(kCreateError), kFailurePrompt},
       .files = kNoFiles,
       .record = false},
      // sorted.bin cannot be created anew: the earlier file stays as it was, no export.
      {.name = "read_only_sorted_bin", .keys = "esc", .workdir = Workdir::kReadOnlySortedBin,
       .status = 1, .max_seconds = kBringUpSeconds,
       .screen = {failure(kCreateError), kFailurePrompt},
       .files = {all.bin, all.txt, all.sorted_txt, static_cast<int64_t>(kOldSortedBin.size()),
                 kAbsent}},
      // Ctrl+C at the failure exit's prompt ends the run there: the files as the failure left
      // them, and the record with the status of the stop.
      {.name = "ctrl_c_at_the_failure_prompt", .keys = "ctrl-c",
       .workdir = Workdir::kReadOnlySortedBin, .status = kAborted, .max_seconds = kBringUpSeconds,
       .screen = {failure(kCreateError), kFailurePrompt},
       .files = {all.bin, all.txt, all.sorted_txt, static_cast<int64_t>(kOldSortedBin.size()),
                 kAbsent}},
      // Nothing but a regular file is made in an output file's place: neither a link nor what it
      // points at changes, and nothing waits on a FIFO.
      planted("symlink_in_place_of_sorted_txt", Plant::kSymlinkToVictim, 2,
              {all.bin, all.txt, kLeftAlone, kAbsent, kAbsent}),
      planted("dangling_symlink_in_place_of_defect_bin", Plant::kDanglingSymlink, 0,
              {kLeftAlone, kAbsent, kAbsent, kAbsent, kAbsent}),
      // defect.bin is made, then defect.txt is not, before either is written.
      planted("fifo_in_place_of_defect_txt", Plant::kFifo, 1,
              {0, kLeftAlone, kAbsent, kAbsent, kAbsent}),
      planted("device_in_place_of_sorted_bin", Plant::kDevice, 3,
              {all.bin, all.txt, all.sorted_txt, kLeftAlone, kAbsent}),
      planted("directory_in_place_of_defect_dft", Plant::kDirectory, 4,
              {all.bin, all.txt, all.sorted_txt, all.sorted_bin, kLeftAlone}),
      // A FIFO is no configuration file (and is not waited on): the defaults are used. Stopped at
      // the load status, as above, so that the bring-up's screen stays.
      {.name = "fifo_in_place_of_pci_conf_adr", .options = "--board-status 0x2A",
       .workdir = Workdir::kConfigFifo, .status = 3, .max_seconds = kBringUpSeconds,
       .screen = {kConfigDefaults, board_status("Abort comand")},
       .files = kNoFiles,
       .record = false},
      // The operator may keep the output on another disk.
      {.name = "defects_is_a_symlink", .workdir = Workdir::kDefectsSymlink, .status = 0,
       .max_seconds = kBringUpSeconds,
       .screen = {kClosing},
       .files = all},
  };
}
// clang-format on

// Test names and messages show the row's name, not its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<uint8_t> drive_log() {
  sim::LogImageBuilder log;
  log.marker(sim::LogImageBuilder::kStateRecorded, sim::LogImageBuilder::kStepAllPassed);
  for (uint64_t lba : kRecordLbas) log.add(lba, 0x07);
  return log.build();
}

// The characters of a UTF-8 text, one string each.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (unsigned char ch : text) {
    if ((ch & 0xC0) == 0x80 && !out.empty()) {
      out.back() += static_cast<char>(ch);
    } else {
      out.emplace_back(1, static_cast<char>(ch));
    }
  }
  return out;
}

struct Outcome {
  int status = -1;
  std::vector<std::vector<std::string>> rows;  // 25 rows of characters
  std::optional<double> seconds;               // simulated card time
  std::string stderr_text;

  // `length` characters from (column, row).
  std::string text(int column, int row, size_t length) const {
    std::string out;
    const std::vector<std::string>& cells = rows[row - 1];
    for (size_t k = column - 1; k < cells.size() && k < column - 1 + length; ++k) out += cells[k];
    return out;
  }
};

class FaultSuite : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/qrx_faults_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void prepare(const FaultCase& c) {
    const Workdir workdir = c.workdir;
    if (workdir == Workdir::kNoDefectsDir) return;
    if (workdir == Workdir::kDefectsSymlink) {
      fs::create_directory(dir_ / "other-disk");
      fs::create_directory_symlink(dir_ / "other-disk", dir_ / "defects");
      return;
    }
    fs::create_directory(dir_ / "defects");
    if (workdir == Workdir::kConfigFifo) {
      ASSERT_EQ(mkfifo((dir_ / "PCI_CONF.ADR").c_str(), 0666), 0);
    }
    if (workdir == Workdir::kPlanted) {
      plant(c.plant, dir_ / "defects" / kFileNames[c.planted_at]);
      planted_before_ = planted_state(c);
    }
    if (workdir == Workdir::kIncompleteConfig) {
      std::ofstream(dir_ / "PCI_CONF.ADR", std::ios::binary) << kConfigWithoutDevice;
    }
    if (workdir == Workdir::kRevisionZeroConfig) {
      std::ofstream(dir_ / "PCI_CONF.ADR", std::ios::binary) << kConfigRevisionZero;
    }
    if (workdir == Workdir::kReadOnlySortedBin) {
      const fs::path old = dir_ / "defects" / "sorted.bin";
      std::ofstream(old, std::ios::binary) << kOldSortedBin;
      fs::permissions(old, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
  }

  void plant(Plant what, const fs::path& at) {
    fs::create_directory(dir_ / "elsewhere");
    std::ofstream(dir_ / "elsewhere" / "victim") << kVictim;
    switch (what) {
      case Plant::kNone:
        break;
      case Plant::kSymlinkToVictim:
        fs::create_symlink(dir_ / "elsewhere" / "victim", at);
        break;
      case Plant::kDanglingSymlink:
        fs::create_symlink(dir_ / "elsewhere" / "made-by-link", at);
        break;
      case Plant::kFifo:
        ASSERT_EQ(mkfifo(at.c_str(), 0666), 0);
        break;
      case Plant::kDevice:
        ASSERT_EQ(mknod(at.c_str(), S_IFCHR | 0666, makedev(kMemMajor, kNullMinor)), 0);
        break;
      case Plant::kDirectory:
        fs::create_directory(at);
        break;
    }
  }

  // The planted entry's type and link target, and every file beside the victim with its bytes.
  std::string planted_state(const FaultCase& c) const {
    const fs::path at = dir_ / "defects" / kFileNames[c.planted_at];
    std::string state = std::to_string(static_cast<int>(fs::symlink_status(at).type()));
    if (fs::is_symlink(fs::symlink_status(at))) state += " -> " + fs::read_symlink(at).string();
    for (const auto& entry : fs::directory_iterator(dir_ / "elsewhere")) {
      std::ifstream in(entry.path(), std::ios::binary);
      state += " | " + entry.path().filename().string() + ": " +
               std::string(std::istreambuf_iterator<char>(in), {});
    }
    return state;
  }

  Outcome run(const FaultCase& c) {
    EXPECT_TRUE(sim::write_image_file((dir_ / "image.bin").string(), drive_log()));
    // Bounded, so that a run blocked in an open (on a FIFO, say) ends, with timeout's 124.
    std::string command = "cd " + dir_.string() + " && timeout " +
                          std::to_string(kRunLimitSeconds) + " " + QRXSIM_PATH +
                          " --headless --screen screen.txt --image image.bin" +
                          " --date 2004-02-03 --time 09:05:07 --model '" + kModel40 +
                          "' --serial '" + kSerial20 + "' " + c.options;
    if (!c.keys.empty()) command += " --keys " + c.keys;
    command += " 2>stderr.txt";
    const int raw = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream screen(dir_ / "screen.txt");
    for (std::string line; std::getline(screen, line);) outcome.rows.push_back(characters(line));
    outcome.rows.resize(25);
    std::ifstream err(dir_ / "stderr.txt");
    outcome.stderr_text.assign(std::istreambuf_iterator<char>(err), {});
    const std::string marker = "simulated card time: ";
    if (const size_t at = outcome.stderr_text.find(marker); at != std::string::npos) {
      outcome.seconds = std::strtod(outcome.stderr_text.c_str() + at + marker.size(), nullptr);
    }
    return outcome;
  }

  fs::path dir_;
  std::string planted_before_;
};

TEST_P(FaultSuite, EndsInTimeWithItsScreenStatusAndFiles) {
  const FaultCase& c = GetParam();
  prepare(c);
  const Outcome outcome = run(c);

  EXPECT_EQ(outcome.status, c.status) << outcome.stderr_text;
  EXPECT_TRUE(test_support::no_protocol_violations(outcome.stderr_text));
  ASSERT_TRUE(outcome.seconds.has_value()) << outcome.stderr_text;
  EXPECT_LE(*outcome.seconds, c.max_seconds);
  EXPECT_GE(*outcome.seconds, c.min_seconds);

  for (const ScreenText& want : c.screen) {
    const size_t length = characters(want.text).size();
    EXPECT_EQ(outcome.text(want.column, want.row, length), want.text)
        << "at (" << want.column << "," << want.row << ")";
  }

  const fs::path defects = dir_ / "defects";
  EXPECT_EQ(fs::exists(defects), c.workdir != Workdir::kNoDefectsDir);
  for (size_t k = 0; k < std::size(kFileNames); ++k) {
    const fs::path file = defects / kFileNames[k];
    if (c.files.of(k) == kLeftAlone) {
      EXPECT_EQ(planted_state(c), planted_before_) << kFileNames[k] << " or its target changed";
    } else if (c.files.of(k) == kAbsent) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << kFileNames[k] << " should not exist";
    } else {
      ASSERT_TRUE(fs::exists(file)) << kFileNames[k] << " is missing";
      EXPECT_EQ(static_cast<int64_t>(fs::file_size(file)), c.files.of(k)) << kFileNames[k];
    }
  }
  if (c.repeated_record) {
    const int r = *c.repeated_record;
    std::ifstream bin_file(defects / "defect.bin", std::ios::binary);
    const std::string bin(std::istreambuf_iterator<char>(bin_file), {});
    ASSERT_GE(bin.size(), static_cast<size_t>(defect_bin_size(r + 1)));
    EXPECT_EQ(bin.substr(defect_bin_size(r), 8), bin.substr(defect_bin_size(r - 1), 8));
    std::ifstream txt_file(defects / "defect.txt", std::ios::binary);
    const std::string txt(std::istreambuf_iterator<char>(txt_file), {});
    ASSERT_GE(txt.size(), static_cast<size_t>(defect_txt_size(r + 1)));
    // The line differs only in its record number.
    EXPECT_EQ(txt.substr(defect_txt_size(r) + 5, 40), txt.substr(defect_txt_size(r - 1) + 5, 40));
  }
  const fs::path record = defects / "qrxlog-run.json";
  if (c.record && c.status != kNothingRead) {
    std::ifstream in(record);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(text.find("\n  \"exit_status\": " + std::to_string(c.status) + ",\n"),
              std::string::npos)
        << "the record has not the run's status:\n"
        << text;
  } else {
    EXPECT_FALSE(fs::exists(fs::symlink_status(record))) << "a run that left no record wrote one";
  }
  if (c.workdir == Workdir::kReadOnlySortedBin) {
    std::ifstream old(defects / "sorted.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), kOldSortedBin);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultSuite, ::testing::ValuesIn(fault_cases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
