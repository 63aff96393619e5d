/*
 * Answers register accesses as an ATA drive whose busy phases are counted in status reads. A
 * command write copies the task-file registers into cmd_ and picks a handler, and read_status
 * counts the busy phase down and then runs it. The handler completes, fails, or offers a full
 * buffer, which read_data hands out word by word before it runs the transfer's end step. In a
 * longer read that step goes busy again and then loads the next sector, so the host moves the
 * command forward by polling status and draining data.
 */
#include "sim/ata_drive.h"

#include <cassert>

#include "sim/identify_data.h"

namespace sim {

namespace st = ata::status;

namespace {
constexpr uint8_t kIdle = st::kDrdy | st::kDsc;
constexpr uint32_t kSectorsForCountZero = 256;
}  // namespace

const AtaDrive::Command AtaDrive::kCommands[] = {
    {ata::command::kRecalibrate, &AtaDrive::recalibrate},
    {ata::command::kReadSectors, &AtaDrive::read_sectors},
    {ata::command::kIdentifyDevice, &AtaDrive::identify_device},
};

AtaDrive::AtaDrive(VirtualClock& clock, const DriveOptions& options)
    : clock_(clock),
      image_(options.image_path.empty() ? DriveImage(options.image)
                                        : DriveImage(options.image_path)),
      model_(options.model),
      serial_(options.serial),
      timing_(options.timing),
      faults_(options.faults) {}

// ---- Register access --------------------------------------------------------------------------

uint8_t AtaDrive::read8(uint8_t reg) {
  // While the board is selected the drive stays off the bus, so such a read neither counts down a
  // busy phase nor takes a data word.
  if (board_selected()) return kOffBus;
  switch (reg) {
    case task_reg::kData:
      return static_cast<uint8_t>(read_data());
    case task_reg::kErrorFeatures:
      return error_;
    case task_reg::kSectorCount:
      return nsector_;
    case task_reg::kLbaLow:
      return sector_;
    case task_reg::kLbaMid:
      return lcyl_;
    case task_reg::kLbaHigh:
      return hcyl_;
    case task_reg::kDevice:
      return select_;
    default:
      return read_status();
  }
}

uint16_t AtaDrive::read16(uint8_t reg) {
  if (board_selected()) return uint16_t{kOffBus} << 8 | kOffBus;
  return reg == task_reg::kData ? read_data() : read8(reg);
}

void AtaDrive::write8(uint8_t reg, uint8_t value) {
  // Every device on the cable latches the device register, whatever it is doing: that is how
  // the board (device 1) is selected while the drive is busy.
  if (reg == task_reg::kDevice) {
    select_ = value;
    return;
  }
  if (board_selected()) return;
  // A refused write changes no register. A refused command also goes to the monitor, as the host
  // should have waited for BSY to clear.
  if (reg == task_reg::kData || busy()) {
    ++record_.writes_ignored;
    if (reg == task_reg::kStatusCommand) {
      monitor_.record("command-while-busy", "command " + hex_byte(value) + " written with status " +
                                                hex_byte(shown_status()));
    }
    return;
  }
  switch (reg) {
    case task_reg::kErrorFeatures:
      features_ = value;
      break;
    case task_reg::kSectorCount:
      nsector_ = value;
      break;
    case task_reg::kLbaLow:
      sector_ = value;
      break;
    case task_reg::kLbaMid:
      lcyl_ = value;
      break;
    case task_reg::kLbaHigh:
      hcyl_ = value;
      break;
    default:
      write_command(value);
      break;
  }
  check_invariants();
}

uint8_t AtaDrive::shown_status() const {
  if (faults_.stuck_status) return *faults_.stuck_status;
  // The faults alter a copy: status_ keeps the state that the busy countdown and the data phase go
  // by.
  uint8_t shown = status_;
  if (faults_.stays_busy) shown |= st::kBsy;
  if (faults_.never_ready) shown &= static_cast<uint8_t>(~st::kDrdy);
  if (faults_.seek_incomplete) shown &= static_cast<uint8_t>(~st::kDsc);
  if (faults_.write_fault) shown |= st::kDf;
  if (faults_.corrected_data) shown |= st::kCorr;
  return shown;
}

uint8_t AtaDrive::read_status() {
  ++record_.status_reads;
  // Taken before the countdown, so the read that ends a busy phase still shows BSY. With 2 busy
  // reads, both show BSY, the second runs the step, and the third read shows its result.
  const uint8_t shown = shown_status();
  if ((status_ & st::kBsy) && after_busy_ != nullptr && --busy_reads_left_ == 0) {
    (this->*after_busy_)();
    check_invariants();
  }
  return shown;
}

uint16_t AtaDrive::read_data() {
  if ((status_ & st::kDrq) == 0) {
    ++record_.data_reads_without_drq;
    return 0;
  }
  // Low byte first: bytes 0x34, 0x12 give 0x1234. The word is formed before the end step runs,
  // because that step may load the next sector into the same buffer.
  const auto word = static_cast<uint16_t>(buffer_[data_pos_] | buffer_[data_pos_ + 1] << 8);
  data_pos_ += 2;
  ++record_.data_words;
  ++command_words_;
  // Tested before the end of the sector, so a limit of 256 hangs the drive in place of finishing
  // the first sector.
  if (faults_.busy_after_words && command_words_ >= *faults_.busy_after_words) {
    hang();
  } else if (data_pos_ == data_end_) {
    status_ &= static_cast<uint8_t>(~st::kDrq);
    (this->*end_transfer_)();
  }
  check_invariants();
  return word;
}

// ---- Commands ---------------------------------------------------------------------------------

void AtaDrive::write_command(uint8_t opcode) {
  // The drive works from the registers as they stood when the command was written: the device
  // register changes again while it is busy, whenever the board is selected and released.
  cmd_ =
      CommandRecord{features_, nsector_, sector_, lcyl_, hcyl_, select_, opcode, clock_.now_ns()};
  record_.commands.push_back(cmd_);
  // A new command ends whatever transfer was left unfinished.
  data_pos_ = data_end_ = 0;
  command_words_ = 0;
  error_ = 0;
  status_ = kIdle;
  // An opcode that is not in kCommands keeps this handler and is aborted after the same busy phase
  // as a known one.
  Step handler = &AtaDrive::abort_command;
  for (const Command& c : kCommands) {
    if (c.opcode == opcode) handler = c.handler;
  }
  begin_busy(timing_.busy_reads_after_command, handler);
}

void AtaDrive::recalibrate() {
  if (const ErrorFault* fault = matching_error(std::nullopt)) return fail(fault->error);
  complete();
}

void AtaDrive::identify_device() {
  if (const ErrorFault* fault = matching_error(std::nullopt)) return fail(fault->error);
  if (faults_.no_drq_after_read) return complete();
  buffer_ = identify_data(model_, serial_, image_.sectors());
  transfer(&AtaDrive::complete);
}

void AtaDrive::read_sectors() {
  // Only 28-bit LBA addressing is implemented; a CHS address is refused.
  if ((cmd_.device & ata::device::kLba) == 0) return abort_command();
  if (const ErrorFault* fault = matching_error(std::nullopt)) return fail(fault->error);
  if (faults_.no_drq_after_read) return complete();
  // Top bits 0x1 from the device register, then 0x02, 0x03 and 0x04 from high, mid and low, give
  // LBA 0x01020304.
  next_lba_ = static_cast<uint32_t>(cmd_.device & ata::device::kLbaTopMask) << 24 |
              uint32_t{cmd_.lba_high} << 16 | uint32_t{cmd_.lba_mid} << 8 | cmd_.lba_low;
  sectors_left_ = cmd_.sector_count != 0 ? cmd_.sector_count : kSectorsForCountZero;
  start_sector();
}

void AtaDrive::abort_command() {
  fail(ata::error::kAbrt);
}

void AtaDrive::start_sector() {
  // Checked before the sector is offered: with a fault at LBA 12, a read of 4 sectors from LBA 10
  // delivers 10 and 11, then ends with ERR.
  if (const ErrorFault* fault = matching_error(next_lba_)) return fail(fault->error);
  image_.read_sector(next_lba_, buffer_.data());
  transfer(&AtaDrive::sector_done);
}

void AtaDrive::sector_done() {
  ++next_lba_;
  --sectors_left_;
  // The last sector has its busy phase too: a count of 2 runs transfer, busy, transfer, busy,
  // complete.
  begin_busy(timing_.busy_reads_after_sector,
             sectors_left_ > 0 ? &AtaDrive::start_sector : &AtaDrive::complete);
}

const ErrorFault* AtaDrive::matching_error(std::optional<uint32_t> lba) const {
  for (const ErrorFault& fault : faults_.errors) {
    if (fault.command && *fault.command != cmd_.command) continue;
    // Both sides are optional, and an empty one equals only another empty one. A fault tied to a
    // sector is thus passed over when a command starts, and one without a sector is passed over at
    // each sector.
    if (fault.lba != lba) continue;
    return &fault;
  }
  return nullptr;
}

// ---- State changes ----------------------------------------------------------------------------

void AtaDrive::begin_busy(uint32_t reads, Step then) {
  // With no busy reads the step runs inside the caller, so the next sector can be ready as soon as
  // the last word of the one before is read.
  if (reads == 0) return (this->*then)();
  status_ = st::kBsy;
  busy_reads_left_ = reads;
  after_busy_ = then;
}

// With no step to run, read_status leaves BSY standing, and write8 refuses any new command while
// the drive is busy. The data positions are emptied because DRQ is dropped as well.
void AtaDrive::hang() {
  data_pos_ = data_end_ = 0;
  status_ = st::kBsy;
  after_busy_ = nullptr;
}

void AtaDrive::complete() {
  status_ = kIdle;
  error_ = 0;
  after_busy_ = nullptr;
}

void AtaDrive::fail(uint8_t error) {
  status_ = kIdle | st::kErr;
  error_ = error;
  after_busy_ = nullptr;
}

// The caller fills buffer_ first, since DRQ is raised here and the next data read takes from it.
// One transfer is a whole sector: 512 bytes, read as 256 words.
void AtaDrive::transfer(Step end) {
  data_pos_ = 0;
  data_end_ = ata::kSectorBytes;
  end_transfer_ = end;
  status_ = kIdle | st::kDrq;
  after_busy_ = nullptr;
}

void AtaDrive::check_invariants() const {
  // DRQ only while data remains, never together with BSY or ERR.
  assert(!!(status_ & st::kDrq) == (data_pos_ < data_end_));
  assert(!((status_ & st::kDrq) && (status_ & (st::kBsy | st::kErr))));
  // An error value stands only with ERR (an injected error may leave the register at 0).
  assert(error_ == 0 || (status_ & st::kErr));
  // Busy phases that end have a step to end with; only a hang has none.
  assert((status_ & st::kBsy) || after_busy_ == nullptr);
}

}  // namespace sim
