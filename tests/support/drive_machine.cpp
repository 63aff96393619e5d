/*
 * Builds a simulated machine around a drive, brings its card up and lets a test ask what reached
 * the drive afterwards. The constructor clears the port trace and copies the drive's counters, so
 * later answers start after the bring-up. Accesses and board frames are worked out from the trace;
 * status reads and refused writes are differences of the drive's counters and need no trace.
 */
#include "tests/support/drive_machine.h"

#include "card/bring_up.h"
#include "card/task_file.h"
#include "platform/services.h"

namespace ata_test {

namespace {

constexpr uint8_t kBoardSelect = 0x10;

sim::MachineOptions options_with(const sim::DriveOptions& drive, bool trace) {
  sim::MachineOptions options;
  options.drive = drive;
  options.trace_ports = trace;
  return options;
}

}  // namespace

// A write of 0xE0 to the device register prints as "W8 +6 0xe0". The width is cast because a
// uint8_t would print as a character, and std::dec undoes the hex that would otherwise stick to
// the stream.
void PrintTo(const DriveAccess& a, std::ostream* os) {
  *os << (a.write ? "W" : "R") << int{a.width} << " +" << a.reg << " 0x" << std::hex << a.value
      << std::dec;
}

uint16_t WatchingKeyboard::get_key() {
  std::vector<std::string> rows;
  for (int row = 11; row <= 15; ++row) rows.push_back(platform::screen().text(33, row, 45));
  seen_.push_back(rows);
  // The rows are noted before this check, so the request that finds no key left is in seen_ too.
  if (keys_.empty()) throw sim::Halt{sim::kExitNoKeys, "test keys used up"};
  const uint16_t key = keys_.front();
  keys_.pop_front();
  return key;
}

DriveMachine::DriveMachine(const sim::DriveOptions& drive, platform::Keyboard* keyboard, bool trace)
    : machine(options_with(drive, trace)) {
  if (keyboard != nullptr) machine.set_keyboard(keyboard);
  machine.install();
  card_bring_up();
  base_ = task_file_ports.base_port;
  machine.bus.clear_trace();
  record_at_start_ = machine.drive.record();
  con_clear();
}

std::vector<DriveAccess> DriveMachine::drive_accesses() const {
  std::vector<DriveAccess> seen;
  bool selected = false;
  for (const sim::PortAccess& a : machine.bus.trace()) {
    const bool write = a.dir == sim::PortAccess::Dir::kWrite;
    const uint16_t reg = static_cast<uint16_t>(a.port - base_);
    // Both ends of a frame are dropped: after 0x10, the next device write of another value only
    // releases the board. Of the device writes 0x10, 0x00, 0xE0 just the last is kept.
    if (write && reg == reg::kDevice && (a.value == kBoardSelect || selected)) {
      selected = a.value == kBoardSelect;
      continue;
    }
    if (!selected) seen.push_back(DriveAccess{write, a.width, reg, a.value});
  }
  return seen;
}

std::vector<uint16_t> DriveMachine::drive_registers() const {
  std::vector<uint16_t> regs;
  for (const DriveAccess& a : drive_accesses()) regs.push_back(a.reg);
  return regs;
}

uint64_t DriveMachine::status_reads() const {
  return machine.drive.record().status_reads - record_at_start_.status_reads;
}

uint64_t DriveMachine::writes_ignored() const {
  return machine.drive.record().writes_ignored - record_at_start_.writes_ignored;
}

int DriveMachine::board_selects() const {
  int selects = 0;
  for (const sim::PortAccess& a : machine.bus.trace()) {
    if (a.dir == sim::PortAccess::Dir::kWrite && a.port == base_ + reg::kDevice &&
        a.value == kBoardSelect) {
      ++selects;
    }
  }
  return selects;
}

void DriveMachine::raw_command(uint8_t command, uint8_t device, uint8_t count, uint8_t lba) {
  hw_out8(base_ + reg::kSectorCount, count);
  hw_out8(base_ + reg::kLbaLow, lba);
  hw_out8(base_ + reg::kLbaMid, 0);
  hw_out8(base_ + reg::kLbaHigh, 0);
  hw_out8(base_ + reg::kDevice, device);
  // The command register comes last because writing it starts the command with the values already
  // in the other registers.
  hw_out8(base_ + reg::kCommand, command);
}

std::vector<uint8_t> patterned_image(int sectors) {
  std::vector<uint8_t> image(static_cast<size_t>(sectors) * 512);
  // Byte 1000 is byte 488 of sector 1: 7 + 488 = 495, stored as 239.
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<uint8_t>((i / 512) * 7 + i % 512);
  return image;
}

}  // namespace ata_test
