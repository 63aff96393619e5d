// The drive's protocol rules, one faulty host sequence each, played straight on the port bus of
// a simulated machine: the breach is recorded under its rule, with the time and registers, and
// the drive does with it what the real one does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "tests/support/protocol_summary.h"

namespace {

// The task file where the PC's BIOS left card 0, and this test's own names for its registers.
constexpr uint16_t kBase = 0xD000;
constexpr uint16_t kData = kBase, kError = kBase + 1, kSectorCount = kBase + 2, kLbaLow = kBase + 3,
                   kLbaMid = kBase + 4, kLbaHigh = kBase + 5, kDevice = kBase + 6,
                   kStatus = kBase + 7, kCommand = kBase + 7;
constexpr uint8_t kBsy = 0x80, kDrq = 0x08, kErr = 0x01;
constexpr uint8_t kIdle = 0x50;
constexpr uint8_t kRecalibrate = 0x10, kReadSectors = 0x20, kIdentify = 0xEC;
constexpr uint8_t kDeviceLba = 0xE0;
constexpr uint64_t kUs = 1000;

class DriveRules : public ::testing::Test {
 protected:
  DriveRules() : machine_(options()) {}

  static sim::MachineOptions options() {
    sim::MachineOptions o;
    o.drive.image.assign(8 * 512, 0x11);
    o.drive.heads_calibrated = true;  // as after the program's resets
    return o;
  }
  const sim::DriveTiming& timing() const { return timing_; }

  // The registers, then the command, back to back.
  void command(uint8_t opcode, uint8_t device = kDeviceLba, uint8_t lba = 1) {
    machine_.bus.out8(kError, 0);
    machine_.bus.out8(kSectorCount, 1);
    machine_.bus.out8(kLbaLow, lba);
    machine_.bus.out8(kLbaMid, 0);
    machine_.bus.out8(kLbaHigh, 0);
    machine_.bus.out8(kDevice, device);
    machine_.bus.out8(kCommand, opcode);
  }
  void wait_us(uint64_t us) { machine_.clock.advance_ns(us * kUs); }
  // As the program waits: until the status shows `mask` bits as `want`, 100 us apart.
  uint8_t wait_for(uint8_t mask, uint8_t want) {
    for (int k = 0; k < 100'000; ++k) {
      const uint8_t status = machine_.bus.in8(kStatus);
      if ((status & mask) == want) return status;
      wait_us(100);
    }
    ADD_FAILURE() << "the drive never showed the status";
    return 0;
  }
  // A command as a careful host issues it: registers, command, then the wait until it is taken.
  void command_and_wait(uint8_t opcode, uint8_t lba = 1) {
    command(opcode, kDeviceLba, lba);
    wait_us(timing().command_taken_us);
  }
  // Reads `words` words of the sector on offer.
  void read_words(int words) {
    for (int k = 0; k < words; ++k) machine_.bus.in16(kData);
  }
  std::vector<std::string> rules() const { return test_support::rule_ids(machine_.violations()); }
  const std::vector<sim::CommandRecord>& commands() const {
    return machine_.drive.record().commands;
  }

  sim::DriveTiming timing_;
  sim::Machine machine_;
};

using Rules = std::vector<std::string>;

TEST_F(DriveRules, CommandWhileBusyIsRecordedAndNotExecuted) {
  command_and_wait(kRecalibrate);
  ASSERT_EQ(machine_.bus.in8(kStatus), kBsy);
  const uint64_t at = machine_.clock.now_ns();
  command(kIdentify);
  EXPECT_EQ(rules(), Rules{"command-while-busy"});
  const sim::Violation v = machine_.violations().at(0);
  EXPECT_EQ(v.device, "drive");
  EXPECT_GT(v.at_ns, at);
  EXPECT_NE(v.details.find("command 0xEC"), std::string::npos) << v.details;
  EXPECT_NE(v.details.find("status 0x80"), std::string::npos) << v.details;
  ASSERT_EQ(commands().size(), 1u);
  EXPECT_EQ(commands()[0].command, kRecalibrate);
  // The RECALIBRATE ends as it would have, and nothing of the IDENTIFY follows.
  EXPECT_EQ(wait_for(kBsy, 0), kIdle);
  wait_us(timing().identify.data_ready_us);
  EXPECT_EQ(machine_.bus.in8(kStatus), kIdle);
}

// A new command while a sector is on offer, or still on its way after the busy phase, would
// abandon the transfer: refused, and the sector stays on offer.
TEST_F(DriveRules, CommandDuringATransferIsRecordedAndTheTransferGoesOn) {
  command_and_wait(kReadSectors, 1);
  EXPECT_EQ(wait_for(kBsy, 0), kIdle);  // busy phase over, the sector not yet in the buffer
  command(kReadSectors, kDeviceLba, 2);
  EXPECT_EQ(wait_for(kDrq, kDrq), kIdle | kDrq);
  read_words(255);  // one word short
  command(kReadSectors, kDeviceLba, 3);
  EXPECT_EQ(rules(), (Rules{"command-during-transfer", "command-during-transfer"}));
  EXPECT_NE(machine_.violations()[1].details.find("1 words of command 0x20 unread"),
            std::string::npos)
      << machine_.violations()[1].details;
  EXPECT_EQ(commands().size(), 1u);
  EXPECT_EQ(machine_.bus.in8(kStatus), kIdle | kDrq);
  read_words(1);
  EXPECT_EQ(wait_for(kBsy, 0), kIdle);
  EXPECT_EQ(machine_.violations().size(), 2u);
}

// Device 1 does not exist (the card's board at exactly 0x10 is routed by the card): a command
// with the device bit set is for nobody, and device 0 does not take it.
TEST_F(DriveRules, CommandToTheAbsentDevice1IsRecordedAndNotExecuted) {
  for (uint8_t device : {0xF0, 0xB0, 0x11}) {
    command(kIdentify, device);
    EXPECT_EQ(machine_.bus.in8(kStatus), 0x00) << "an absent device reads 0";
    machine_.bus.out8(kDevice, kDeviceLba);
    wait_us(timing().identify.data_ready_us);
    EXPECT_EQ(machine_.bus.in8(kStatus), kIdle) << int{device};
  }
  EXPECT_EQ(rules(), (Rules(3, "command-to-absent-device")));
  EXPECT_NE(machine_.violations()[1].details.find("device 0xB0"), std::string::npos);
  EXPECT_TRUE(commands().empty());
}

// Until the drive has taken a command its status is still the old one: a host that reads it at
// once (without its timer wait) is told the drive is idle.
TEST_F(DriveRules, StatusReadBeforeTheCommandIsTakenIsRecordedAndShowsTheOldStatus) {
  command(kRecalibrate, 0x00);
  EXPECT_EQ(machine_.bus.in8(kStatus), kIdle);
  EXPECT_EQ(rules(), Rules{"status-read-before-command-taken"});
  EXPECT_NE(machine_.violations()[0].details.find("0x50 from before command 0x10"),
            std::string::npos)
      << machine_.violations()[0].details;
  wait_us(timing().command_taken_us);
  EXPECT_EQ(machine_.bus.in8(kStatus), kBsy);
  EXPECT_EQ(machine_.violations().size(), 1u);
}

// Data words only while DRQ is set: during the busy phase, in the gap before the sector is in
// the buffer, after the last word. Each such read gets nothing.
TEST_F(DriveRules, DataReadsWithoutDrqAreRecordedAndGetNothing) {
  command_and_wait(kReadSectors, 1);
  EXPECT_EQ(machine_.bus.in16(kData), 0);  // busy
  EXPECT_EQ(wait_for(kBsy, 0), kIdle);
  EXPECT_EQ(machine_.bus.in16(kData), 0);  // the sector on its way
  EXPECT_EQ(wait_for(kDrq, kDrq), kIdle | kDrq);
  read_words(256);
  EXPECT_EQ(machine_.bus.in8(kStatus), kBsy);  // finishing the sector
  EXPECT_EQ(machine_.bus.in16(kData), 0);
  EXPECT_EQ(wait_for(kBsy, 0), kIdle);
  EXPECT_EQ(machine_.bus.in16(kData), 0);
  EXPECT_EQ(rules(), (Rules{"data-read-while-busy", "data-read-without-drq", "data-read-while-busy",
                            "data-read-without-drq"}));
  EXPECT_EQ(machine_.drive.record().data_words, 256u);
}

// What the drive ignores without calling it a breach: register writes while it is busy (the
// card's line set-up writes base+4 whatever the drive does; a command that used them is refused
// on its own), and the device register, which every device on the cable latches at any time.
TEST_F(DriveRules, RegisterWritesWhileBusyAreIgnoredQuietly) {
  command_and_wait(kRecalibrate);
  machine_.bus.out8(kLbaMid, 0x80);
  machine_.bus.out8(kDevice, 0x10);
  machine_.bus.out8(kDevice, 0x00);
  EXPECT_EQ(machine_.bus.in8(kLbaMid), 0x00);
  EXPECT_TRUE(rules().empty());
  EXPECT_EQ(wait_for(kBsy, 0), kIdle);
  EXPECT_EQ(machine_.bus.in8(kLbaMid), 0x00);
}

// After power-on the drive does not know where its heads are: a read before any RECALIBRATE
// finds no sector ID. IDENTIFY, which needs no heads, is taken.
TEST(DriveRulesAtPowerOn, ReadBeforeAnyRecalibrateIsRecordedAndFindsNoSector) {
  sim::MachineOptions o;
  o.drive.image.assign(8 * 512, 0x11);
  o.drive.timing = sim::DriveTiming::instant();
  sim::Machine m(o);
  const auto command = [&m](uint8_t opcode, uint8_t device) {
    m.bus.out8(kSectorCount, 1);
    m.bus.out8(kLbaLow, 1);
    m.bus.out8(kDevice, device);
    m.bus.out8(kCommand, opcode);
  };
  command(kIdentify, kDeviceLba);
  EXPECT_EQ(m.bus.in8(kStatus), kIdle | kDrq);
  for (int k = 0; k < 256; ++k) m.bus.in16(kData);
  command(kReadSectors, kDeviceLba);
  EXPECT_EQ(m.bus.in8(kStatus), kIdle | kErr);
  EXPECT_EQ(m.bus.in8(kError), 0x10);
  ASSERT_EQ(m.violations().size(), 1u);
  EXPECT_EQ(m.violations()[0].rule, "read-before-recalibrate");
  // Once a RECALIBRATE has been taken the drive finds its sectors.
  command(kRecalibrate, 0x00);
  command(kReadSectors, kDeviceLba);
  EXPECT_EQ(m.bus.in8(kStatus), kIdle | kDrq);
  EXPECT_EQ(m.violations().size(), 1u);
}

// A read beyond the drive's last sector fails as on a real drive: ERR, IDNF; no data phase.
TEST_F(DriveRules, ReadBeyondTheCapacityEndsWithIdNotFound) {
  command_and_wait(kReadSectors, 8);  // the image, and so the drive, has sectors 0 to 7
  EXPECT_EQ(wait_for(kBsy, 0), kIdle);
  wait_us(timing().read_sectors.data_ready_us);
  EXPECT_EQ(machine_.bus.in8(kStatus), kIdle | kErr);
  EXPECT_EQ(machine_.bus.in8(kError), 0x10);
  EXPECT_TRUE(rules().empty());
}

}  // namespace
