// The ATA drive behind card 0's task file, as device 0, reading its sectors from a drive image.
// It answers RECALIBRATE, IDENTIFY DEVICE and READ SECTORS (28-bit LBA) and aborts every other
// command. It keeps time as a real drive does: BSY from the write of a command until its data is
// on offer or it has ended, in virtual time, and a host that does not wait for it is refused, the
// breach recorded in the drive's protocol monitor (the rules are listed in docs/sim-devices.md).
// It also keeps a record of what the program did to it, for tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/drive/ata_registers.h"
#include "sim/drive/drive_image.h"
#include "sim/drive/drive_options.h"
#include "sim/core/protocol_monitor.h"
#include "sim/task_registers.h"
#include "sim/core/virtual_clock.h"

namespace sim {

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
  // Writes not taken (busy, a command for device 1, the data port); the device register's are
  // left out, as on the card they select its board whatever the drive does.
  uint64_t writes_ignored = 0;
};

class AtaDrive {
 public:
  AtaDrive(VirtualClock& clock, const DriveOptions& options);

  // The task-file registers, by number (task_reg).
  uint8_t read8(uint8_t reg);
  void write8(uint8_t reg, uint8_t value);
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
    uint32_t DriveTiming::*busy_us;  // from the command's write to its handler
    Step handler;
  };
  static const Command kCommands[];

  // What device 0 answers for every register while the device register addresses device 1,
  // which does not exist (the card routes its board, at one value of the register, before the
  // drive sees anything).
  static constexpr uint8_t kAbsentDevice = 0x00;

  bool addresses_device_1() const { return (select_ & ata::device::kDevice1) != 0; }
  // Busy in fact, whatever a stuck status register shows.
  bool busy() const { return (real_status() & ata::status::kBsy) != 0; }
  bool in_transfer() const { return (status_ & ata::status::kDrq) != 0; }
  // A command of the host's is under way: in its busy phase or its data phase (a drive that is
  // busy by a fault, or spinning up, has taken no command).
  bool in_command() const {
    return !spinning_up_ && (status_ & (ata::status::kBsy | ata::status::kDrq)) != 0;
  }
  // The state the drive is in, and what its status register shows of it (a stuck latch, a
  // fault switch).
  uint8_t real_status() const;
  uint8_t shown_status() const;
  uint16_t read_data();
  void write_register(uint8_t reg, uint8_t value);
  void write_command(uint8_t opcode);
  std::string registers_text() const;

  // Command handlers, run when the busy phase after the command ends.
  void recalibrate();
  void identify_device();
  void read_sectors();
  void abort_command();
  void spun_up();

  // Runs the steps that are due by now.
  void catch_up();
  void schedule(uint64_t at_ns, Step then);
  void begin_busy(uint32_t us, Step then);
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
  uint64_t capacity_;  // an image's sectors, beyond what 28-bit LBAs reach when it is large
  std::string model_;
  std::string serial_;
  DriveTiming timing_;
  uint8_t error_status_;  // what a failed command shows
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

  // The next step of the command and when it is due; none: the drive waits for the host (or,
  // BSY set, hangs for good).
  Step next_ = nullptr;
  bool spinning_up_ = false;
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
