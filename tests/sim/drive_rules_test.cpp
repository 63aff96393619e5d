// The drive's protocol rules, one faulty host sequence each, played straight on the port bus of
// a simulated machine: the breach is recorded with its rule, and the drive does what the real
// one does with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/machine.h"

namespace {

// The task file where the PC's BIOS left card 0, and this test's own names for its registers.
constexpr uint16_t kBase = 0xD000;
constexpr uint16_t kError = kBase + 1, kSectorCount = kBase + 2, kLbaLow = kBase + 3,
                   kLbaMid = kBase + 4, kLbaHigh = kBase + 5, kDevice = kBase + 6,
                   kStatus = kBase + 7, kCommand = kBase + 7;
constexpr uint8_t kBsy = 0x80;
constexpr uint8_t kRecalibrate = 0x10, kIdentify = 0xEC;

class DriveRules : public ::testing::Test {
 protected:
  explicit DriveRules(sim::MachineOptions options = slow_drive()) : machine_(options) {}

  static sim::MachineOptions slow_drive() {
    sim::MachineOptions o;
    o.drive.timing.busy_reads_after_command = 5;
    return o;
  }

  void command(uint8_t opcode, uint8_t device = 0xE0) {
    machine_.bus.out8(kError, 0);
    machine_.bus.out8(kSectorCount, 1);
    machine_.bus.out8(kLbaLow, 0);
    machine_.bus.out8(kLbaMid, 0);
    machine_.bus.out8(kLbaHigh, 0);
    machine_.bus.out8(kDevice, device);
    machine_.bus.out8(kCommand, opcode);
  }
  std::vector<std::string> rules() const {
    std::vector<std::string> out;
    for (const sim::Violation& v : machine_.violations()) out.push_back(v.rule);
    return out;
  }

  sim::Machine machine_;
};

TEST_F(DriveRules, CommandWhileBusyIsRecordedAndNotExecuted) {
  command(kRecalibrate);
  ASSERT_TRUE(machine_.bus.in8(kStatus) & kBsy);
  const uint64_t at = machine_.clock.now_ns();
  command(kIdentify);
  EXPECT_EQ(rules(), std::vector<std::string>{"command-while-busy"});
  const sim::Violation v = machine_.violations().at(0);
  EXPECT_EQ(v.device, "drive");
  EXPECT_GT(v.at_ns, at);
  EXPECT_NE(v.details.find("0xEC"), std::string::npos) << v.details;
  ASSERT_EQ(machine_.drive.record().commands.size(), 1u);
  EXPECT_EQ(machine_.drive.record().commands[0].command, kRecalibrate);
}

}  // namespace
