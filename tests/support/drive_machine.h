// The drive layer's test bench: a whole simulated machine whose card has been brought up, with
// the port trace cut down to the accesses that reached the drive.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "tests/support/test_backend.h"

namespace ata_test {

// Task-file register offsets and status values as the tests name them.
namespace reg {
constexpr uint16_t kData = 0, kError = 1, kFeatures = 1, kSectorCount = 2, kLbaLow = 3, kLbaMid = 4,
                   kLbaHigh = 5, kDevice = 6, kStatus = 7, kCommand = 7;
}
constexpr uint8_t kEsc = 27;

// One access that the drive saw, by register offset.
struct DriveAccess {
  bool write;
  uint8_t width;
  uint16_t reg;
  uint16_t value;
  bool operator==(const DriveAccess&) const = default;
};
void PrintTo(const DriveAccess& a, std::ostream* os);

inline DriveAccess Read(uint16_t reg, uint16_t value) {
  return {false, 8, reg, value};
}
inline DriveAccess Write(uint16_t reg, uint16_t value) {
  return {true, 8, reg, value};
}

// Keys answered in order; before answering, it notes what the screen shows at the message rows.
class WatchingKeyboard : public platform::Keyboard {
 public:
  explicit WatchingKeyboard(std::deque<uint16_t> keys) : keys_(std::move(keys)) {}
  uint16_t get_key() override;
  // For each key asked for: columns 33 to 77 of rows 11 to 15, row after row.
  const std::vector<std::vector<std::string>>& seen() const { return seen_; }
  size_t remaining() const { return keys_.size(); }

 private:
  std::deque<uint16_t> keys_;
  std::vector<std::vector<std::string>> seen_;
};

class DriveMachine {
 public:
  // Brings the card up (defaults: no configuration file), then clears the trace and the screen.
  // Without `trace` the port bus records nothing (for runs of millions of accesses).
  explicit DriveMachine(const sim::DriveOptions& drive = {}, platform::Keyboard* keyboard = nullptr,
                        bool trace = true);

  uint16_t base() const { return base_; }
  // The accesses since the bring-up that reached the drive: the board's select frames (from the
  // write of 0x10 to the device register to the write that releases it) are left out.
  std::vector<DriveAccess> drive_accesses() const;
  // Only the registers of drive_accesses(), in order, reads and writes alike.
  std::vector<uint16_t> drive_registers() const;
  // Since the bring-up, by the drive's own count: status reads that reached it, and register
  // writes that it refused because it was busy.
  uint64_t status_reads() const;
  uint64_t writes_ignored() const;
  // Board frames since the bring-up: writes of 0x10 to the device register.
  int board_selects() const;
  // Writes a command straight into the task file, as a test's own set-up.
  void raw_command(uint8_t command, uint8_t device = 0xE0, uint8_t count = 1, uint8_t lba = 0);

  test_support::ScratchDir dir;
  sim::Machine machine;

 private:
  uint16_t base_ = 0;
  sim::DriveRecord record_at_start_;
};

// An image of `sectors` sectors; sector k holds bytes (k * 7 + n) & 0xFF, n its byte index.
std::vector<uint8_t> patterned_image(int sectors);

}  // namespace ata_test
