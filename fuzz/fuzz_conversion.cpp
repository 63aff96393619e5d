// The whole program on the simulated machine, with a log header and record sectors from the input
// and drive and disk faults chosen by it. Whatever happens, the run must end and break no rule of
// the simulated devices; when it says that it wrote the five files (exit status 0, or 9 when some
// drive command failed, and the closing message), they must have their exact sizes, sorted.bin
// must be in ascending order and hold exactly the keys of defect.bin's records, and the run
// record must tell that status and whether a drive command failed; a failure exit must show one
// of its three messages.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "fuzz/fuzzer_inputs.h"
#include "fuzz/scratch_dir.h"
#include "platform/process_state.h"
#include "platform/services.h"
#include "sim/drive/ata_registers.h"
#include "sim/machine.h"
#include "tools/log_formats/log_formats.h"

namespace {

namespace drive_log = log_format::drive_log;
namespace file_name = log_format::file_name;

constexpr size_t kSector = drive_log::kSectorBytes;
constexpr int kMaxRecords = 64;  // keeps one run short
constexpr int kMaxKeys = 16;
constexpr int64_t kMaxDiskBytes = 44000;  // a little more than a whole run of 64 records writes
// Busy phases from none to well past the program's first poll after a command (some 4 ms).
constexpr uint32_t kMaxCommandBusyUs = 50'000, kMaxSectorBusyUs = 5'000;
constexpr size_t kModelChars = 40, kSerialChars = 20;
constexpr uint16_t kEsc = 27;
constexpr uint64_t kMaxVirtualNs = 4ull * 3600 * 1000000000;  // far above any bounded run

// Left out: a drive that hangs busy, whose every later command waits out its whole budget; the
// fault suite runs it.

const char* const kClosing = "Files: defect.*, sorted.* - Created.";
const char* const kFailureMessages[] = {"FILE CREATE ERROR", "FILE WRITE ERROR",
                                        "FILE CLOSE ERROR"};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_conversion: %s\n", what);
  std::abort();
}

uint32_t le16(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
}

uint32_t le32(const std::string& bytes, size_t at) {
  return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

// Drive texts of printable ASCII only: a line feed in the model would add a line to sorted.txt.
constexpr uint8_t kFirstPrintable = 0x20, kPrintables = 0x7F - kFirstPrintable;
std::string printable(std::string text) {
  for (char& ch : text) {
    ch = static_cast<char>(kFirstPrintable + static_cast<uint8_t>(ch) % kPrintables);
  }
  return text;
}

// The program's exit statuses of a run whose files are all written.
constexpr int kComplete = 0;
constexpr int kReadWithErrors = 9;

// The input's first fault byte: one bit a fault.
namespace fault_switch {
constexpr uint8_t kCorrected = 0x01, kWriteFault = 0x02, kNeverReady = 0x04, kNoSeek = 0x08;
constexpr uint8_t kDiskFull = 0x10, kBadSector = 0x20, kCommandError = 0x40;
}  // namespace fault_switch

struct Scenario {
  sim::MachineOptions options;
  std::vector<uint16_t> keys;
  int records = 0;
  bool header_may_be_lost = false;  // a fault that can keep the header sector from arriving
};

Scenario scenario_from(FuzzedDataProvider& in) {
  Scenario s;
  // A fixed day, so that an input always gives the same run (sorted.txt holds the date).
  s.options.fixed_date = true;
  s.options.fixed_time = true;
  s.options.calendar = {2004, 2, 3, 9, 5, 7, 0};
  sim::DriveOptions& drive = s.options.drive;
  sim::DriveFaults& faults = drive.faults;
  const uint8_t switches = in.ConsumeIntegral<uint8_t>();
  faults.corrected_data = switches & fault_switch::kCorrected;
  faults.write_fault = switches & fault_switch::kWriteFault;
  faults.never_ready = switches & fault_switch::kNeverReady;
  faults.seek_incomplete = switches & fault_switch::kNoSeek;
  if (switches & fault_switch::kDiskFull)
    s.options.disk.full_after_bytes = in.ConsumeIntegralInRange<int64_t>(0, kMaxDiskBytes);
  sim::DriveTiming& timing = drive.timing;
  for (uint32_t* busy : {&timing.recalibrate_us, &timing.identify_us, &timing.first_sector_us}) {
    *busy = in.ConsumeIntegralInRange<uint32_t>(0, kMaxCommandBusyUs);
  }
  timing.next_sector_us = timing.last_sector_us =
      in.ConsumeIntegralInRange<uint32_t>(0, kMaxSectorBusyUs);

  s.records = in.ConsumeIntegralInRange<int>(0, kMaxRecords);
  if (switches & fault_switch::kBadSector) {  // one record sector that the drive cannot read
    sim::ErrorFault error;
    error.error = in.ConsumeIntegral<uint8_t>();
    const uint32_t first = drive_log::kFirstRecordLba;
    error.lba =
        in.ConsumeIntegralInRange<uint32_t>(first, static_cast<uint32_t>(s.records) + first);
    faults.errors.push_back(error);
  }
  if (switches & fault_switch::kCommandError) {  // the reset or IDENTIFY ends in an error
    sim::ErrorFault error;
    error.error = in.ConsumeIntegral<uint8_t>();
    error.command =
        in.ConsumeBool() ? sim::ata::command::kRecalibrate : sim::ata::command::kIdentifyDevice;
    faults.errors.push_back(error);
  }
  s.header_may_be_lost = faults.never_ready || faults.seek_incomplete;

  const int keys = in.ConsumeIntegralInRange<int>(0, kMaxKeys);
  for (int k = 0; k < keys; ++k) s.keys.push_back(in.ConsumeBool() ? kEsc : 'x');
  drive.model = printable(in.ConsumeRandomLengthString(kModelChars));
  drive.serial = printable(in.ConsumeRandomLengthString(kSerialChars));

  // LBA 0 unused, LBA 1 the header, record i at LBA i + 2.
  const size_t end_lba = drive_log::kFirstRecordLba + static_cast<size_t>(s.records);
  drive.image.assign(kSector * end_lba, 0);
  const auto header_at = drive.image.begin() + kSector * drive_log::kHeaderLba;
  const std::vector<uint8_t> header = in.ConsumeBytes<uint8_t>(drive_log::kHeaderBytes);
  std::copy(header.begin(), header.end(), header_at);
  header_at[drive_log::kEndLbaOffset] = static_cast<uint8_t>(end_lba);
  header_at[drive_log::kEndLbaOffset + 1] = static_cast<uint8_t>(end_lba >> 8);
  for (int i = 0; i < s.records; ++i) {
    const std::vector<uint8_t> record = in.ConsumeBytes<uint8_t>(drive_log::kRecordBytes);
    std::copy(record.begin(), record.end(),
              drive.image.begin() + kSector * (drive_log::kFirstRecordLba + i));
  }
  return s;
}

std::string file(std::string_view name) {
  std::string bytes;
  if (!fuzz::read_file("defects/" + std::string(name), &bytes))
    fail("a file the run claims is missing");
  return bytes;
}

// The run says it wrote all five files: check them against each other and the drive's log.
void check_claimed_files(const Scenario& s) {
  namespace bin_format = log_format::defect_bin;
  namespace txt_format = log_format::defect_txt;
  namespace sorted_format = log_format::sorted_bin;
  namespace dft_format = log_format::defect_dft;
  const std::string bin = file(file_name::kDefectBin), txt = file(file_name::kDefectTxt);
  const std::string sorted_txt = file(file_name::kSortedTxt);
  const std::string sorted_bin = file(file_name::kSortedBin);
  const std::string dft = file(file_name::kDefectDft);
  if (bin.size() < bin_format::kHeaderBytes) fail("defect.bin shorter than its header");
  const uint32_t n = le16(bin, bin_format::kCountOffset);
  if (!s.header_may_be_lost && n != static_cast<uint32_t>(s.records)) {
    fail("defect.bin's record count is not the log's");
  }
  if (bin.size() != bin_format::kHeaderBytes + bin_format::kRecordBytes * n)
    fail("defect.bin is not 16 + 8n bytes");
  if (txt.size() != txt_format::kHeaderBytes + txt_format::kRecordLineBytes * n)
    fail("defect.txt is not 270 + 45n bytes");
  if (sorted_bin.size() < sorted_format::kCountBytes) fail("sorted.bin shorter than its count");
  const uint32_t sorted = le16(sorted_bin, 0);
  if (sorted > n) fail("more sorted keys than records");
  const auto key_at = [](uint32_t k) {
    return sorted_format::kCountBytes + sorted_format::kKeyBytes * k;
  };
  if (sorted_bin.size() != key_at(sorted)) fail("sorted.bin is not 2 + 4S bytes");
  if (dft.size() != dft_format::kFileBytes) fail("defect.dft is not 36325 bytes");
  if (le16(dft, dft_format::kTrailerOffset) != sorted) fail("defect.dft's trailer count is not S");

  std::set<uint32_t> listed;
  for (uint32_t k = 0; k < sorted; ++k) {
    const uint32_t key = le32(sorted_bin, key_at(k));
    if (k > 0 && key < le32(sorted_bin, key_at(k - 1))) fail("sorted.bin is not ascending");
    listed.insert(key);
  }
  // A record's key is bits 31 to 0 of its LBA.
  std::set<uint32_t> read;
  for (uint32_t i = 0; i < n; ++i) {
    const auto b = [&](size_t k) {
      const size_t at = bin_format::kHeaderBytes + bin_format::kRecordBytes * i + k;
      return static_cast<uint32_t>(static_cast<uint8_t>(bin[at]));
    };
    read.insert(b(bin_format::kLbaBits31To24) << 24 | b(bin_format::kLbaBits23To16) << 16 |
                b(bin_format::kLbaBits15To8) << 8 | b(bin_format::kLbaBits7To0));
  }
  if (listed != read) fail("sorted.bin does not hold exactly the keys of defect.bin");

  const std::string_view end = log_format::kLineEnd;
  size_t lines = 0;
  for (size_t at = sorted_txt.find(end); at != std::string::npos;
       at = sorted_txt.find(end, at + end.size()))
    ++lines;
  if (lines != log_format::sorted_txt::kHeaderLines + sorted)
    fail("sorted.txt does not have 11 + S lines");
}

// The run record tells the status, and lists failed drive commands exactly when the status says
// that some failed. A disk that the five files filled may have no room left for it.
void check_record(const Scenario& s, int status) {
  std::string record;
  if (!fuzz::read_file("defects/" + std::string(file_name::kRunRecord), &record)) {
    if (s.options.disk.full_after_bytes < 0) fail("no run record on a disk with room");
    return;
  }
  if (record.find("\n  \"exit_status\": " + std::to_string(status) + ",\n") == std::string::npos)
    fail("the run record does not tell the run's status");
  const bool none_failed =
      record.find("\"failed_commands\": {\n    \"total\": 0,\n") != std::string::npos;
  if (none_failed != (status == kComplete))
    fail("the run record's failed commands and status differ");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::resolve_inputs(argc, argv);
  fuzz::enter_scratch_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::clear_scratch_dir();
  FuzzedDataProvider in(data, size);
  const Scenario s = scenario_from(in);

  sim::Machine machine(s.options);
  for (uint16_t key : s.keys) machine.keys.push(key);
  const sim::RunResult result = machine.run([] {
    program_reset();
    program_main("qrxsim");
  });
  // A run that the machine stopped leaves its files open, as a power cut would.
  platform::close_all_files();

  if (!result.ended) fail("the run did not end");
  if (machine.clock.now_ns() > kMaxVirtualNs) fail("the run took longer than any bound allows");
  if (machine.violation_count() > 0) fail("the program broke a rule of a simulated device");
  const platform::Screen& screen = platform::screen();
  const bool closing = screen.text(3, 14, 36) == kClosing;
  switch (result.status) {
    case kComplete:
    case kReadWithErrors:
      if (!closing) fail("a complete run's status without the closing message");
      check_claimed_files(s);
      check_record(s, result.status);
      break;
    case 1: {
      bool known = false;
      for (const char* message : kFailureMessages) {
        known = known || screen.text(36, 17, 18).rfind(message, 0) == 0;
      }
      if (!known) fail("exit status 1 without a failure message at (36,17)");
      if (s.options.disk.full_after_bytes < 0) fail("a file failure on a disk with room");
      if (closing) fail("the closing message after a failure");
      break;
    }
    case sim::kExitNoKeys:
      if (closing) fail("the closing message, then another key prompt");
      break;
    default:
      fail("an exit status the program never gives");
  }
  return 0;
}
