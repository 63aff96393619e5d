// The ATA drive behind card 0's task file, as device 0, reading its sectors from a drive image.
// It answers RECALIBRATE, IDENTIFY DEVICE and READ SECTORS (28-bit LBA) and aborts every other
// command. It keeps time as a real drive does: each command has its busy phase in virtual time,
// and a host that does not wait for it is refused, the breach recorded in the drive's protocol
// monitor (the rules are listed in docs/sim-devices.md). It also keeps a record of what the
// program did to it, for tests.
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

// One command's phases, counted from the write of the command register.
struct CommandTiming {
  uint32_t busy_us = 0;  // BSY for this long, from the moment the drive takes the command
  // A command with data: DRQ no earlier than this. A read that outlasts its busy phase shows
  // neither BSY nor DRQ meanwhile, as drives do that release BSY once they have taken the command
  // and raise DRQ when the sector is in their buffer; a host must wait for DRQ.
  uint32_t data_ready_us = 0;
};

// How long the drive takes, in virtual time; all zero: at once.
struct DriveTiming {
  // The drive takes a command from its register only this long after the write; until then its
  // status still shows the state from before the command (an ATA drive must be quicker than
  // 400 ns; the card's drive is not).
  uint32_t command_taken_us = 250;
  CommandTiming recalibrate{20'000, 0};  // a seek back to track 0
  CommandTiming identify{300, 4'500};
  CommandTiming read_sectors{120, 4'500};  // a seek and, on average, half a turn of the disk
  CommandTiming refused{50, 0};            // an unknown command, before its abort
  uint32_t sector_busy_us = 100;           // after the last word of each sector

  // A drive that does everything at once: for tests of the host's register traffic alone.
  static constexpr DriveTiming instant() { return DriveTiming{0, {}, {}, {}, {}, 0}; }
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
  // The sectors the drive has (IDENTIFY reports them; a read beyond them fails with IDNF); by
  // default as many as the image holds. An image shorter than that reads as zeros beyond its end.
  std::optional<uint32_t> capacity_sectors;
  // After power-on the drive does not know where its heads are: a READ SECTORS before the first
  // RECALIBRATE finds no sector ID. True: as if a RECALIBRATE had been issued already.
  bool heads_calibrated = false;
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
  uint64_t writes_ignored = 0;          // register writes refused, or to the data port
};

class AtaDrive {
 public:
  AtaDrive(VirtualClock& clock, const DriveOptions& options);

  // The task-file registers, by number (task_reg).
  uint8_t read8(uint8_t reg);
  void write8(uint8_t reg, uint8_t value) {
    // Every device on the cable latches the device register, whatever it is doing: that is how
    // the board is selected and released while the drive is busy. The command under way does not
    // depend on it, so the steps due by now are left to the next access, which runs them first.
    if (reg == task_reg::kDevice) {
      select_ = value;
      return;
    }
    write_register_or_command(reg, value);
  }
  uint16_t read16(uint8_t reg);

  const DriveRecord& record() const { return record_; }
  // What the drive refused, with the rule each breach broke.
  const ProtocolMonitor& monitor() const { return monitor_; }
  // The status the drive holds, before the fault switches; for tests of the model.
  uint8_t status() const { return status_; }

 private:
  using Step = void (AtaDrive::*)();
  struct Command {
    uint8_t opcode;
    const CommandTiming DriveTiming::*timing;
    Step handler;
  };
  static const Command kCommands[];

  // What device 0 answers while the device register addresses device 1, which does not exist
  // (the card's board, at one value of the register, is routed by the card before the drive).
  static constexpr uint8_t kAbsentDevice = 0x00;

  bool addresses_device_1() const { return (select_ & ata::device::kDevice1) != 0; }
  // Busy in fact, whatever a stuck status register shows.
  bool busy() const { return (real_status() & ata::status::kBsy) != 0; }
  // A command's data phase has begun or is due: DRQ set, or the sector still on its way.
  bool in_transfer() const;
  // The state the drive is in, and what its status register shows of it (a stuck latch, a
  // fault switch).
  uint8_t real_status() const;
  uint8_t shown_status() const;
  uint8_t read_status();
  uint16_t read_data();
  void write_register_or_command(uint8_t reg, uint8_t value);
  void write_register(uint8_t reg, uint8_t value);
  void write_command(uint8_t opcode);
  std::string registers_text() const;

  // Command handlers, run when the busy phase after the command ends.
  void recalibrate();
  void identify_device();
  void read_sectors();
  void abort_command();

  // Runs the steps that are due by now.
  void catch_up();
  void schedule(uint64_t at_ns, Step then);
  void begin_busy(uint32_t us, Step then);
  void await_data(Step then);
  void hang();
  void complete();
  void fail(uint8_t error);
  void transfer(Step end);
  void identify_transfer();
  void start_sector();
  void sector_done();
  const ErrorFault* matching_error(std::optional<uint32_t> lba) const;
  void check_invariants() const;

  VirtualClock& clock_;
  DriveImage image_;
  uint32_t capacity_;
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

  // A RECALIBRATE has been taken since power-on.
  bool heads_calibrated_;

  // The command being carried out, with its registers as written, and its timing.
  CommandRecord cmd_;
  const CommandTiming* cmd_timing_ = nullptr;
  // Until this time the drive has not taken the command and shows `status_before_`.
  uint64_t taken_at_ns_ = 0;
  uint8_t status_before_ = 0;

  // The next step of the command and when it is due; none: the drive waits for the host (or,
  // BSY set, hangs for good).
  Step next_ = nullptr;
  uint64_t next_at_ns_ = 0;
  // When the step being run happens: its due time, or the time of the host's access.
  uint64_t step_at_ns_ = 0;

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
