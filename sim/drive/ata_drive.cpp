#include "sim/drive/ata_drive.h"

#include <cassert>

#include "sim/drive/drive_rules.h"
#include "sim/drive/identify_data.h"

namespace sim {

namespace st = ata::status;

namespace {
constexpr uint8_t kIdle = st::kDrdy | st::kDsc;
constexpr uint8_t kBusyOrDrq = st::kBsy | st::kDrq;
constexpr uint32_t kSectorsForCountZero = 256;
constexpr uint64_t kNsPerUs = VirtualClock::kNsPerUs;
}  // namespace

const AtaDrive::Command AtaDrive::kCommands[] = {
    {ata::command::kRecalibrate, &DriveTiming::recalibrate_us, &AtaDrive::recalibrate},
    {ata::command::kReadSectors, &DriveTiming::first_sector_us, &AtaDrive::read_sectors},
    {ata::command::kIdentifyDevice, &DriveTiming::identify_us, &AtaDrive::identify_device},
};

AtaDrive::AtaDrive(VirtualClock& clock, const DriveOptions& options)
    : clock_(clock),
      image_(options.image_path.empty() ? DriveImage(options.image)
                                        : DriveImage(options.image_path)),
      capacity_(options.capacity_sectors ? uint64_t{*options.capacity_sectors} : image_.sectors()),
      model_(options.model),
      serial_(options.serial),
      timing_(options.timing),
      error_status_(options.error_clears_dsc ? st::kDrdy | st::kErr : kIdle | st::kErr),
      faults_(options.faults) {
  step_at_ns_ = clock_.now_ns();
  spinning_up_ = timing_.spin_up_us != 0;
  begin_busy(timing_.spin_up_us, &AtaDrive::spun_up);
}

// ---- Register access --------------------------------------------------------------------------

uint8_t AtaDrive::read8(uint8_t reg) {
  catch_up();
  if (addresses_device_1()) return kAbsentDevice;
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
      ++record_.status_reads;
      return shown_status();
  }
}

uint16_t AtaDrive::read16(uint8_t reg) {
  if (reg != task_reg::kData) return read8(reg);
  catch_up();
  return addresses_device_1() ? uint16_t{kAbsentDevice} : read_data();
}

void AtaDrive::write8(uint8_t reg, uint8_t value) {
  catch_up();
  if (reg == task_reg::kStatusCommand) {
    write_command(value);
  } else {
    write_register(reg, value);
  }
  check_invariants();
}

uint8_t AtaDrive::real_status() const {
  return faults_.stays_busy ? status_ | st::kBsy : status_;
}

uint8_t AtaDrive::shown_status() const {
  if (faults_.stuck_status) return *faults_.stuck_status;
  uint8_t shown = status_;
  if (faults_.stays_busy) shown |= st::kBsy;
  if (faults_.never_ready) shown &= static_cast<uint8_t>(~st::kDrdy);
  if (faults_.seek_incomplete) shown &= static_cast<uint8_t>(~st::kDsc);
  if (faults_.write_fault) shown |= st::kDf;
  if (faults_.corrected_data) shown |= st::kCorr;
  return shown;
}

uint16_t AtaDrive::read_data() {
  if ((status_ & st::kDrq) == 0) {
    ++record_.data_reads_without_drq;
    monitor_.record(busy() ? drive_rule::kDataReadWhileBusy : drive_rule::kDataReadWithoutDrq,
                    "data port read with status " + hex_byte(real_status()));
    return 0;
  }
  const auto word = static_cast<uint16_t>(buffer_[data_pos_] | buffer_[data_pos_ + 1] << 8);
  data_pos_ += 2;
  ++record_.data_words;
  ++command_words_;
  if (faults_.busy_after_words && command_words_ >= *faults_.busy_after_words) {
    hang();
  } else if (data_pos_ == data_end_) {
    status_ &= static_cast<uint8_t>(~st::kDrq);
    (this->*end_transfer_)();
  }
  check_invariants();
  return word;
}

void AtaDrive::write_register(uint8_t reg, uint8_t value) {
  // Not taken while BSY or DRQ is set, the device register included, as QEMU's drive does: ATA
  // leaves such a write undefined. The card selects its board through the device register
  // whatever the drive does, so only the other registers of device 0 make a breach.
  if (reg == task_reg::kData || (real_status() & kBusyOrDrq) != 0) {
    if (reg == task_reg::kDevice) return;
    ++record_.writes_ignored;
    if (reg != task_reg::kData && in_command()) {
      monitor_.record(
          drive_rule::kRegisterWriteDuringCommand,
          "register " + std::to_string(reg) + " <- " + hex_byte(value) + " " + registers_text());
    }
    return;
  }
  // With device 1 addressed, and no device 1, device 0 takes the write as its own (ATA's
  // device 0 only configurations).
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
      select_ = value;
      break;
  }
}

std::string AtaDrive::registers_text() const {
  std::string text = "with status " + hex_byte(real_status());
  if (in_transfer()) {
    text += ", " + std::to_string((data_end_ - data_pos_) / 2) + " words of command " +
            hex_byte(cmd_.command) + " unread";
  }
  return text;
}

// ---- Commands ---------------------------------------------------------------------------------

void AtaDrive::write_command(uint8_t opcode) {
  // A command for device 1 reaches nobody; ATA has device 0 ignore it.
  if (addresses_device_1()) {
    ++record_.writes_ignored;
    return;
  }
  if (busy() || in_transfer()) {
    ++record_.writes_ignored;
    monitor_.record(busy() ? drive_rule::kCommandWhileBusy : drive_rule::kCommandDuringTransfer,
                    "command " + hex_byte(opcode) + " " + registers_text());
    return;
  }
  cmd_ =
      CommandRecord{features_, nsector_, sector_, lcyl_, hcyl_, select_, opcode, clock_.now_ns()};
  record_.commands.push_back(cmd_);
  data_pos_ = data_end_ = 0;
  command_words_ = 0;
  error_ = 0;
  uint32_t busy_us = timing_.abort_us;
  Step handler = &AtaDrive::abort_command;
  for (const Command& c : kCommands) {
    if (c.opcode == opcode) {
      busy_us = timing_.*c.busy_us;
      handler = c.handler;
    }
  }
  begin_busy(busy_us, handler);
}

void AtaDrive::recalibrate() {
  if (const ErrorFault* fault = matching_error(std::nullopt)) return fail(fault->error);
  complete();
}

void AtaDrive::identify_device() {
  if (const ErrorFault* fault = matching_error(std::nullopt)) return fail(fault->error);
  if (faults_.no_drq_after_read) return complete();
  buffer_ = identify_data(model_, serial_, capacity_);
  transfer(&AtaDrive::complete);
}

void AtaDrive::read_sectors() {
  // Only 28-bit LBA addressing is implemented; a CHS address is refused.
  if ((cmd_.device & ata::device::kLba) == 0) return abort_command();
  if (const ErrorFault* fault = matching_error(std::nullopt)) return fail(fault->error);
  if (faults_.no_drq_after_read) return complete();
  next_lba_ = static_cast<uint32_t>(cmd_.device & ata::device::kLbaTopMask) << 24 |
              uint32_t{cmd_.lba_high} << 16 | uint32_t{cmd_.lba_mid} << 8 | cmd_.lba_low;
  sectors_left_ = cmd_.sector_count != 0 ? cmd_.sector_count : kSectorsForCountZero;
  start_sector();
}

void AtaDrive::spun_up() {
  spinning_up_ = false;
  complete();
}

void AtaDrive::abort_command() {
  fail(ata::error::kAbrt);
}

void AtaDrive::start_sector() {
  if (const ErrorFault* fault = matching_error(next_lba_)) return fail(fault->error);
  // A sector the drive does not have: its ID is never found.
  if (next_lba_ >= capacity_) return fail(ata::error::kIdnf);
  image_.read_sector(next_lba_, buffer_.data());
  transfer(&AtaDrive::sector_done);
}

void AtaDrive::sector_done() {
  ++next_lba_;
  --sectors_left_;
  // As a drive does, the registers follow the transfer: the sectors still to come, and the
  // sector after the last one delivered (the one in error, when the next one fails).
  nsector_ = static_cast<uint8_t>(sectors_left_);
  sector_ = static_cast<uint8_t>(next_lba_);
  lcyl_ = static_cast<uint8_t>(next_lba_ >> 8);
  hcyl_ = static_cast<uint8_t>(next_lba_ >> 16);
  if (sectors_left_ > 0) return begin_busy(timing_.next_sector_us, &AtaDrive::start_sector);
  begin_busy(timing_.last_sector_us, &AtaDrive::complete);
}

const ErrorFault* AtaDrive::matching_error(std::optional<uint32_t> lba) const {
  for (const ErrorFault& fault : faults_.errors) {
    if (fault.command && *fault.command != cmd_.command) continue;
    if (fault.lba != lba) continue;
    return &fault;
  }
  return nullptr;
}

// ---- State changes in time --------------------------------------------------------------------

void AtaDrive::catch_up() {
  while (next_ != nullptr && clock_.now_ns() >= next_at_ns_) {
    const Step step = next_;
    next_ = nullptr;
    step_at_ns_ = next_at_ns_;
    (this->*step)();
    check_invariants();
  }
  step_at_ns_ = clock_.now_ns();
}

void AtaDrive::schedule(uint64_t at_ns, Step then) {
  next_ = then;
  next_at_ns_ = at_ns;
}

void AtaDrive::begin_busy(uint32_t us, Step then) {
  if (us == 0) return (this->*then)();
  status_ = st::kBsy;
  schedule(step_at_ns_ + uint64_t{us} * kNsPerUs, then);
}

void AtaDrive::hang() {
  data_pos_ = data_end_ = 0;
  status_ = st::kBsy;
  next_ = nullptr;
}

void AtaDrive::complete() {
  status_ = kIdle;
  error_ = 0;
}

void AtaDrive::fail(uint8_t error) {
  status_ = error_status_;
  error_ = error;
}

void AtaDrive::transfer(Step end) {
  data_pos_ = 0;
  data_end_ = ata::kSectorBytes;
  end_transfer_ = end;
  status_ = kIdle | st::kDrq;
}

void AtaDrive::check_invariants() const {
  // DRQ only while data remains, never together with BSY or ERR, nor with a step still due.
  assert(!!(status_ & st::kDrq) == (data_pos_ < data_end_));
  assert(!((status_ & st::kDrq) && (status_ & (st::kBsy | st::kErr))));
  assert(!((status_ & st::kDrq) && next_ != nullptr));
  // A step is due only in a busy phase: no state between BSY and DRQ or the end.
  assert(next_ == nullptr || status_ == st::kBsy);
  // An error value stands only with ERR (an injected error may leave the register at 0).
  assert(error_ == 0 || (status_ & st::kErr));
}

}  // namespace sim
