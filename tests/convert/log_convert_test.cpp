// Whole conversion runs on the simulated machine, in-process: what the drive was asked, what the
// screen shows, which files exist and which handles stay open after the failure exit.
#include "convert/log_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "card/bring_up.h"
#include "card/task_file.h"
#include "convert/convert_state.h"
#include "convert_fixture.h"
#include "platform/backend.h"
#include "platform/exit_status.h"
#include "platform/interrupt.h"
#include "platform/services.h"
#include "sim/drive/log_image.h"
#include "sim/machine.h"
#include "tests/support/test_backend.h"

namespace {

constexpr uint8_t kIdentify = 0xEC;
constexpr uint8_t kReadSectors = 0x20;

class LogConvertTest : public ScratchDirTest {
 protected:
  void start(const sim::LogImageBuilder& log) {
    options_.drive.image = log.build();
    machine_ = std::make_unique<sim::Machine>(options_);
  }
  // The bring-up, then the conversion, without the end of the process: files that the run leaves
  // open are still open afterwards.
  uint16_t convert() {
    uint16_t status = 0xFFFF;
    const sim::RunResult result = machine_->run([&] {
      card_bring_up();
      status = log_convert();
    });
    EXPECT_FALSE(result.ended) << result.reason;
    return status;
  }
  // Handles still open, found by closing every one there could be.
  int close_open_handles() {
    int open = 0;
    for (int16_t handle = 0; handle < 16; ++handle) open += file_close(handle) == 0 ? 1 : 0;
    return open;
  }
  std::string text(int column, int row, int length) const {
    return platform::screen().text(column, row, length);
  }

  sim::MachineOptions options_;
  std::unique_ptr<sim::Machine> machine_;
};

std::string row(int n) {
  return platform::screen().row_text(n);
}
std::string padded(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

// The bytes of record i of a log built by LogImageBuilder::add(lba, step, other) as defect.bin
// holds them.
std::vector<uint8_t> bin_record(uint64_t lba, uint8_t step, uint8_t other = 0) {
  return {static_cast<uint8_t>(lba >> 16),
          static_cast<uint8_t>(lba >> 24),
          static_cast<uint8_t>(lba),
          static_cast<uint8_t>(lba >> 8),
          static_cast<uint8_t>(lba >> 32),
          static_cast<uint8_t>(lba >> 40),
          step,
          other};
}

TEST_F(LogConvertTest, AsksTheDriveForIdentityHeaderAndEveryRecordInTurn) {
  make_defects_dir();
  sim::LogImageBuilder log;
  for (int i = 0; i < 300; ++i) log.add(1000 + i);
  start(log);
  ASSERT_EQ(convert(), 0);

  std::vector<sim::CommandRecord> asked;
  for (const sim::CommandRecord& c : machine_->drive.record().commands) {
    if (c.command == kIdentify || c.command == kReadSectors) asked.push_back(c);
  }
  ASSERT_EQ(asked.size(), 2u + 300);
  const auto registers = [](const sim::CommandRecord& c) {
    return std::vector<int>{c.features, c.sector_count, c.lba_low, c.lba_mid,
                            c.lba_high, c.device,       c.command};
  };
  EXPECT_EQ(registers(asked[0]), (std::vector<int>{0, 0, 0, 0, 0, 0xE0, kIdentify}));
  EXPECT_EQ(registers(asked[1]), (std::vector<int>{0, 1, 1, 0, 0, 0xE0, kReadSectors}));
  for (int i = 0; i < 300; ++i) {
    const int lba = i + 2;
    ASSERT_EQ(registers(asked[2 + i]),
              (std::vector<int>{1, 1, lba & 0xFF, lba >> 8, 0, 0xE0, kReadSectors}))
        << "record " << i;
  }
  EXPECT_EQ(row(8), padded("    299 Defects Loaded..."));
}

// Whoever holds the task file when the conversion starts: the drive's readiness check comes
// before any command writes the device register, so the conversion hands the task file to
// device 0 with its first access. Left to the board (a command frame the board rejected leaves
// it selected), every command would stop at a prompt; device 1 is what a PC's firmware leaves
// selected. The machine has no keys: a prompt would end the run.
TEST_F(LogConvertTest, HandsTheTaskFileToDevice0BeforeTheResets) {
  constexpr uint8_t kRejected = 0x00;  // reply class 0, not the class that lets a frame go on
  constexpr uint8_t kFirmwareDevice1 = 0xB0;
  constexpr uint8_t kDevice0 = 0x00;
  constexpr uint8_t kRecalibrate = 0x10;
  struct Case {
    const char* left_by;
    uint8_t command_reply;
    std::optional<uint8_t> device_register;  // written after the bring-up
  };
  for (const Case& c : {Case{"the rejected bring-up frame", kRejected, std::nullopt},
                        Case{"the firmware", 0xC0, kFirmwareDevice1}}) {
    SCOPED_TRACE(c.left_by);
    make_defects_dir();
    options_.board.command_reply = c.command_reply;
    options_.trace_ports = true;
    sim::LogImageBuilder log;
    log.add(7).add(9);
    start(log);
    uint16_t status = 0xFFFF;
    const sim::RunResult result = machine_->run([&] {
      card_bring_up();
      if (c.device_register) hw_out8(task_file_ports.device_port, *c.device_register);
      machine_->bus.clear_trace();
      status = log_convert();
    });
    if (result.ended) {
      ADD_FAILURE() << "the run stopped: " << result.reason;
      continue;
    }
    EXPECT_EQ(status, 0);

    const sim::PortAccess first = machine_->bus.trace().at(0);
    EXPECT_EQ(first.dir, sim::PortAccess::Dir::kWrite);
    EXPECT_EQ(first.port, task_file_ports.device_port);
    EXPECT_EQ(first.value, kDevice0);
    const std::vector<sim::CommandRecord>& commands = machine_->drive.record().commands;
    ASSERT_GE(commands.size(), 2u + 2 + 2);
    EXPECT_EQ(commands[0].command, kRecalibrate);
    EXPECT_EQ(commands[1].command, kRecalibrate);
    EXPECT_EQ(read("sorted.bin").size(), 2u + 4 * 2);
  }
}

TEST_F(LogConvertTest, ShowsBannerAndTheDrivesTextsAsTheyAreTaken) {
  make_defects_dir();
  options_.drive.model = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789xyzw";  // all 40 characters
  options_.drive.serial = "SERIAL-NUMBER-20CHRS";
  start(sim::LogImageBuilder{});
  ASSERT_EQ(convert(), 0);
  EXPECT_EQ(row(1), padded(std::string(61, '*')));
  EXPECT_EQ(row(2), padded("***** VEM/VEK Error Log Converter (Ver.1.05 03.02.2004) *****"));
  EXPECT_EQ(row(3), padded("*****        Defect log reader for the QRX card         *****"));
  EXPECT_EQ(row(4), padded(std::string(61, '*')));
  EXPECT_EQ(row(5), padded("Drive Model: ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789xy"));
  EXPECT_EQ(row(6), padded("Drive Serial: SERIAL-NUMBER-20CHRS"));
  EXPECT_EQ(row(8), std::string(80, ' ')) << "no record, no progress";
  EXPECT_EQ(row(9), std::string(80, ' '));
  EXPECT_EQ(convert_run.model_text[38], '\0');
  EXPECT_EQ(convert_run.serial_text[20], '\0');
}

TEST_F(LogConvertTest, CountLineTellsTheTestState) {
  const struct {
    uint8_t state;
    uint8_t step;
    std::string line;
  } cases[] = {
      {0x21, 0x41, "Number errors: 00012   All test PASS"},
      {0x21, 0x40, "Number errors: 00012   Current Step:"},
      {0x21, 0x00, "Number errors: 00012   Current Step:"},
      {0x20, 0x41, "Number errors: "},
      {0x00, 0x00, "Number errors: "},
  };
  for (const auto& c : cases) {
    make_defects_dir();
    sim::LogImageBuilder log;
    log.marker(c.state, c.step);
    for (int i = 0; i < 12; ++i) log.add(i);
    start(log);
    ASSERT_EQ(convert(), 0);
    const std::string txt = read_text("defect.txt");
    ASSERT_EQ(txt.size(), 270u + 45 * 12);
    EXPECT_EQ(txt.substr(190, 80), c.line + std::string(78 - c.line.size(), ' ') + "\r\n")
        << int{c.state} << " " << int{c.step};
  }
}

TEST_F(LogConvertTest, MissingDirectoryEndsInTheFailureExitThatOnlyEscEnds) {
  start(sim::LogImageBuilder{}.add(1));
  // Letters, blank, Enter and extended keys (0, then the scan code) are all ignored, also
  // Alt+], whose scan code is 27.
  for (const int code : {int{'a'}, int{' '}, 13, 0, 59, 0, 27, 27}) machine_->keys.push(code);
  ASSERT_EQ(convert(), 1);
  EXPECT_EQ(machine_->keys.remaining(), 0u);
  EXPECT_EQ(text(36, 17, 45), padded("FILE CREATE ERROR").substr(0, 45));
  EXPECT_EQ(text(36, 19, 45), padded("Operation Aborted   Exit - <ESC>").substr(0, 45));
  EXPECT_EQ(row(2).substr(0, 10), "***** VEM/") << "written over the stages' screen";
  EXPECT_EQ(row(6).substr(0, 14), "Drive Serial: ");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "defects"));
  EXPECT_EQ(close_open_handles(), 0);
}

TEST_F(LogConvertTest, FailurePromptWaitsOnWhileNoEscComes) {
  start(sim::LogImageBuilder{}.add(1));
  machine_->keys.push('x');
  machine_->keys.push(13);
  const sim::RunResult result = machine_->run([] {
    card_bring_up();
    log_convert();
  });
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.status, sim::kExitNoKeys);
  EXPECT_EQ(text(36, 19, 32), "Operation Aborted   Exit - <ESC>");
}

TEST_F(LogConvertTest, UncreatableDefectTxtLeavesAnEmptyClosedDefectBin) {
  make_defects_dir();
  make_read_only("defect.txt");
  start(sim::LogImageBuilder{}.add(1));
  machine_->keys.push(27);
  ASSERT_EQ(convert(), 1);
  EXPECT_EQ(text(36, 17, 17), "FILE CREATE ERROR");
  EXPECT_TRUE(exists("defect.bin"));
  EXPECT_TRUE(read("defect.bin").empty());
  EXPECT_EQ(close_open_handles(), 0) << "the exit closes defect.bin";
}

// The disk fills while records are appended: 16 + 270 header bytes and two whole records fit,
// then the bytes the case adds.
TEST_F(LogConvertTest, FullDiskDuringTheRecordsStopsTheRunAtOnce) {
  constexpr int64_t kTwoRecords = 16 + 270 + 2 * (8 + 45);
  const struct {
    int64_t extra;
    size_t bin_bytes;
    size_t txt_bytes;
  } cases[] = {{0, 32, 360}, {8, 40, 360}, {3, 35, 360}};
  for (const auto& c : cases) {
    make_defects_dir();
    options_.disk.full_after_bytes = kTwoRecords + c.extra;
    start(sim::LogImageBuilder{}.add(0x111).add(0x222).add(0x333).add(0x444));
    machine_->keys.push(27);
    ASSERT_EQ(convert(), 1) << c.extra;
    EXPECT_EQ(text(36, 17, 16), "FILE WRITE ERROR") << c.extra;
    EXPECT_EQ(read("defect.bin").size(), c.bin_bytes) << c.extra;
    EXPECT_EQ(read("defect.txt").size(), c.txt_bytes) << c.extra;
    EXPECT_EQ(defect_key(defect_table[1]), 0x222u);
    EXPECT_EQ(defect_key(defect_table[2]), c.extra == 8 ? 0x333u : 0u) << c.extra;
    EXPECT_EQ(close_open_handles(), 1) << "defect.txt stays open until the process ends";
    EXPECT_FALSE(exists("sorted.txt"));
  }
}

TEST_F(LogConvertTest, RecordThatTheDriveDoesNotDeliverRepeatsTheOneBefore) {
  make_defects_dir();
  options_.drive.faults.errors.push_back(sim::ErrorFault{0x04, kReadSectors, 3});
  start(sim::LogImageBuilder{}.add(0xABCDEF012345ull, 0x07, 0x99).add(0x42).add(0x43));
  ASSERT_EQ(convert(), exit_status::kReadWithErrors);
  // The run's record names the one read that failed: record 1, at LBA 3, with nothing read.
  const DriveFailures& failures = run_facts.drive_failures;
  ASSERT_EQ(failures.total, 1u);
  ASSERT_EQ(failures.listed, 1);
  EXPECT_EQ(failures.runs[0].first_lba, 3);
  EXPECT_EQ(failures.runs[0].first_record, 1);
  EXPECT_EQ(failures.runs[0].code, 7);  // ABRT
  EXPECT_EQ(failures.runs[0].error, 0x04);
  EXPECT_EQ(failures.runs[0].words_read, 0);
  const std::vector<uint8_t> bin = read("defect.bin");
  ASSERT_EQ(bin.size(), 16u + 3 * 8);
  const std::vector<uint8_t> first = bin_record(0xABCDEF012345ull, 0x07, 0x99);
  EXPECT_EQ(std::vector<uint8_t>(bin.begin() + 16, bin.begin() + 24), first);
  EXPECT_EQ(std::vector<uint8_t>(bin.begin() + 24, bin.begin() + 32), first);
  EXPECT_EQ(std::vector<uint8_t>(bin.begin() + 32, bin.end()), bin_record(0x43, 0));
  const std::string txt = read_text("defect.txt");
  EXPECT_EQ(txt.substr(270 + 45, 45), "00001  LBA: ABCDEF012345  28536Gb  Step: 07\r\n");
}

// Passes every call on, and raises Ctrl+C as soon as defect.bin holds `records` records: between
// the two writes of a record, the moment at which a run that ended would leave defect.bin a record
// ahead of defect.txt.
class CtrlCAfterBinRecords : public platform::FileSystem {
 public:
  CtrlCAfterBinRecords(platform::FileSystem& files, size_t records)
      : files_(files), bytes_(kBinHeadBytes + kBinRecordBytes * records) {}
  int open_read(const std::string& path) override { return files_.open_read(path); }
  int create(const std::string& path) override {
    const int fd = files_.create(path);
    if (path.ends_with("defect.bin")) bin_ = fd;
    return fd;
  }
  long read(int fd, void* buffer, size_t count) override { return files_.read(fd, buffer, count); }
  long write(int fd, const void* buffer, size_t count) override {
    const long n = files_.write(fd, buffer, count);
    if (fd == bin_ && n > 0 && (written_ += static_cast<size_t>(n)) == bytes_) {
      platform::request_interrupt();
    }
    return n;
  }
  int close(int fd) override { return files_.close(fd); }
  int remove(const std::string& path) override { return files_.remove(path); }
  int sync(int fd) override { return files_.sync(fd); }
  int rename(const std::string& from, const std::string& to) override {
    return files_.rename(from, to);
  }

  static constexpr size_t kBinHeadBytes = 16, kBinRecordBytes = 8;

 private:
  platform::FileSystem& files_;
  size_t bytes_;
  int bin_ = -1;
  size_t written_ = 0;
};

// Ctrl+C while a record goes to the two files (the first, one in the middle, the last): the run
// ends with that record in both, and names the next one as the record it stopped at (after the
// last one, the stage it stopped in).
TEST_F(LogConvertTest, CtrlCBetweenARecordsTwoWritesLeavesTheRecordInBothFiles) {
  constexpr size_t kRecords = 3, kTxtHeadBytes = 270, kTxtRecordBytes = 45;
  for (size_t record = 0; record < kRecords; ++record) {
    SCOPED_TRACE(record);
    make_defects_dir();
    start(sim::LogImageBuilder{}.add(0x111).add(0x222).add(0x333));
    machine_->install();
    platform::Backend b = platform::backend();
    CtrlCAfterBinRecords files(*b.files, record + 1);
    b.files = &files;
    platform::install_backend(b);
    const sim::RunResult result = machine_->run_installed([] {
      card_bring_up();
      log_convert();
    });
    ASSERT_TRUE(result.ended);
    EXPECT_EQ(result.status, exit_status::kAborted);
    EXPECT_EQ(read("defect.bin").size(), CtrlCAfterBinRecords::kBinHeadBytes +
                                             CtrlCAfterBinRecords::kBinRecordBytes * (record + 1));
    EXPECT_EQ(read("defect.txt").size(), kTxtHeadBytes + kTxtRecordBytes * (record + 1));
    if (record + 1 < kRecords) {
      EXPECT_EQ(run_facts.stage, RunStage::kRecords);
      EXPECT_EQ(run_facts.record, record + 1);
    } else {
      // After the last record, the next service that looks is in a later stage.
      EXPECT_GT(run_facts.stage, RunStage::kRecords);
    }
  }
}

}  // namespace

// What a whole run leaves: its exit status, its final screen, its five files and its record.
struct RunOutcome {
  int status;
  std::string screen;
  std::vector<std::string> files;
  bool operator==(const RunOutcome&) const = default;
};
void PrintTo(const RunOutcome& o, std::ostream* out) {
  *out << "status " << o.status << ", screen:\n" << o.screen;
}

RunOutcome whole_run(const std::vector<uint8_t>& image, bool identify_fails) {
  test_support::ScratchDir dir;
  std::filesystem::create_directory("defects");
  sim::MachineOptions options;
  options.fixed_date = true;
  options.fixed_time = true;
  options.calendar = {2004, 2, 3, 9, 5, 7, 0};
  options.drive.image = image;
  if (identify_fails) {
    options.drive.faults.errors.push_back(sim::ErrorFault{0x04, kIdentify, std::nullopt});
  }
  sim::Machine machine(options);
  const sim::RunResult result = machine.run([] {
    program_reset();
    program_main("qrxsim");
  });
  RunOutcome outcome{result.status, platform::screen_to_utf8(platform::screen()), {}};
  for (const char* name :
       {"defect.bin", "defect.txt", "sorted.txt", "sorted.bin", "defect.dft", "qrxlog-run.json"}) {
    outcome.files.push_back(dir.read(std::string("defects/") + name));
  }
  return outcome;
}

// Two runs in one process are two fresh processes: a run whose IDENTIFY fails finds the sector
// buffer, the drive's texts and every other part of the program state as a new process has them,
// not as the clean run before it left them.
TEST(ProgramState, FaultedRunAfterACleanOneEqualsTheFaultedRunAlone) {
  sim::LogImageBuilder log;
  for (int i = 0; i < 20; ++i) log.add(0x123456789A + 7 * i, static_cast<uint8_t>(i));
  std::vector<uint8_t> image = log.build();
  // The last record's sector holds text where IDENTIFY has the model: what a run that reads it
  // last leaves in the sector buffer.
  const size_t last_record = 512 * (2 + 19);
  for (size_t byte = 54; byte < 92; ++byte) image[last_record + byte] = 'X';

  const RunOutcome alone = whole_run(image, true);
  ASSERT_EQ(alone.status, exit_status::kReadWithErrors);
  ASSERT_NE(alone.screen.find(padded("Drive Model: ") + "\n"), std::string::npos) << alone.screen;
  whole_run(image, false);
  EXPECT_EQ(whole_run(image, true), alone);
}
