// The ATA drive behind card 0's task file, as device 0, reading its sectors from a drive image.
// It answers RECALIBRATE, IDENTIFY DEVICE and READ SECTORS (28-bit LBA) and aborts every other
// command. It keeps a record of what the program did to it, for tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/ata_registers.h"
#include "sim/drive_image.h"
#include "sim/protocol_monitor.h"
#include "sim/task_file.h"
#include "sim/virtual_clock.h"

namespace sim {

// How long the drive stays busy, counted in status-register reads that reach it.
struct DriveTiming {
  uint32_t busy_reads_after_command = 2;  // after the command register is written
  uint32_t busy_reads_after_sector = 0;   // after the last word of each sector is read
};

// A command that ends with ERR set and this value in the error register.
struct ErrorFault {
  uint8_t error = ata::error::kAbrt;
  std::optional<uint8_t> command;  // only this command; every command when empty
  std::optional<uint32_t> lba;     // only a READ SECTORS that reaches this sector: the sectors
                                   // before it are delivered, the command ends at it
};

// Faults of a broken drive; none by default.
struct DriveFaults {
  bool stays_busy = false;              // BSY never clears; the drive takes no command
  bool never_ready = false;             // DRDY always clear
  bool seek_incomplete = false;         // DSC always clear
  bool write_fault = false;             // DF always set
  bool corrected_data = false;          // CORR always set
  std::optional<uint8_t> stuck_status;  // the status register always reads this value
  std::vector<ErrorFault> errors;       // the first that matches a command or sector applies
  bool no_drq_after_read = false;       // IDENTIFY and READ SECTORS end without a data phase
  // After this many data words of one command the drive hangs busy for good (256: right after
  // the first sector; fewer: in the middle of it).
  std::optional<uint32_t> busy_after_words;
};

// How the drive behaves; the defaults are a working drive with an empty image.
struct DriveOptions {
  std::string model = "QRX SIMULATED DRIVE";
  std::string serial = "SIM0000001";
  std::vector<uint8_t> image;  // raw 512-byte sectors, LBA k at offset 512 * k
  std::string image_path;      // when set, the image is this file, read sector by sector
  DriveTiming timing;
  DriveFaults faults;
};

// The register values of one command the drive accepted, and when it was written.
struct CommandRecord {
  uint8_t features = 0;
  uint8_t sector_count = 0;
  uint8_t lba_low = 0;
  uint8_t lba_mid = 0;
  uint8_t lba_high = 0;
  uint8_t device = 0;
  uint8_t command = 0;
  uint64_t at_ns = 0;
};

// What the program did to the drive.
struct DriveRecord {
  std::vector<CommandRecord> commands;  // accepted commands, in order
  uint64_t status_reads = 0;
  uint64_t data_words = 0;              // words delivered from the data port
  uint64_t data_reads_without_drq = 0;  // data-port reads while no data was offered
  uint64_t writes_ignored = 0;          // register writes while busy, or to the data port
};

class AtaDrive : public TaskFileDevice {
 public:
  AtaDrive(VirtualClock& clock, const DriveOptions& options);

  uint8_t read8(uint8_t reg) override;
  void write8(uint8_t reg, uint8_t value) override;
  uint16_t read16(uint8_t reg) override;

  const DriveRecord& record() const { return record_; }
  // What the drive refused, with the rule each breach broke.
  const ProtocolMonitor& monitor() const { return monitor_; }
  // The status the drive holds, before the fault switches; for tests of the model.
  uint8_t status() const { return status_; }

 private:
  using Step = void (AtaDrive::*)();
  struct Command {
    uint8_t opcode;
    Step handler;
  };
  static const Command kCommands[];

  // What a read returns while the board owns the task file and the drive keeps off the bus.
  static constexpr uint8_t kOffBus = 0xFF;

  bool board_selected() const { return select_ == ata::device::kBoardSelected; }
  // Busy in fact, whatever a stuck status register shows.
  bool busy() const { return (status_ & ata::status::kBsy) || faults_.stays_busy; }
  uint8_t shown_status() const;
  uint8_t read_status();
  uint16_t read_data();
  void write_command(uint8_t opcode);

  // Command handlers, run when the busy phase after the command ends.
  void recalibrate();
  void identify_device();
  void read_sectors();
  void abort_command();

  void begin_busy(uint32_t reads, Step then);
  void hang();
  void complete();
  void fail(uint8_t error);
  void transfer(Step end);
  void start_sector();
  void sector_done();
  const ErrorFault* matching_error(std::optional<uint32_t> lba) const;
  void check_invariants() const;

  VirtualClock& clock_;
  DriveImage image_;
  std::string model_;
  std::string serial_;
  DriveTiming timing_;
  DriveFaults faults_;
  DriveRecord record_;
  ProtocolMonitor monitor_{clock_, "drive"};

  // The task-file registers.
  uint8_t features_ = 0;
  uint8_t nsector_ = 0;
  uint8_t sector_ = 0;  // LBA low
  uint8_t lcyl_ = 0;    // LBA mid
  uint8_t hcyl_ = 0;    // LBA high
  uint8_t select_ = 0;  // device
  uint8_t status_ = ata::status::kDrdy | ata::status::kDsc;
  uint8_t error_ = 0;

  // The command being carried out, with its registers as written.
  CommandRecord cmd_;

  // The busy phase: BSY for this many more status reads, then `after_busy_`; none: for good.
  uint32_t busy_reads_left_ = 0;
  Step after_busy_ = nullptr;

  // The data phase: DRQ while `data_pos_` < `data_end_`; `end_transfer_` after the last word.
  std::array<uint8_t, ata::kSectorBytes> buffer_{};
  int data_pos_ = 0;
  int data_end_ = 0;
  Step end_transfer_ = nullptr;
  uint64_t command_words_ = 0;

  // READ SECTORS progress.
  uint32_t next_lba_ = 0;
  uint32_t sectors_left_ = 0;
};

}  // namespace sim
