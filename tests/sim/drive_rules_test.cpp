// The drive's protocol rules, one faulty host sequence each, played straight on the port bus of
// a simulated machine: the breach is recorded under its rule, with the time and registers, and
// the drive does with it what the real one does. Then what the drive ignores without a breach.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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
constexpr uint8_t kIdnf = 0x10;
constexpr uint64_t kUs = 1000;

// A working drive of 8 sectors.
sim::MachineOptions eight_sectors() {
  sim::MachineOptions o;
  o.drive.image.assign(8 * 512, 0x11);
  return o;
}

class DriveRules : public ::testing::Test {
 protected:
  DriveRules() : machine_(eight_sectors()) {}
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
  command(kRecalibrate);
  ASSERT_EQ(machine_.bus.in8(kStatus), kBsy);
  const uint64_t at = machine_.clock.now_ns();
  machine_.bus.out8(kCommand, kIdentify);
  EXPECT_EQ(rules(), Rules{"command-while-busy"});
  const sim::Violation v = machine_.violations().at(0);
  EXPECT_EQ(v.device, "drive");
  EXPECT_EQ(v.at_ns, at);
  EXPECT_NE(v.details.find("command 0xEC"), std::string::npos) << v.details;
  EXPECT_NE(v.details.find("status 0x80"), std::string::npos) << v.details;
  ASSERT_EQ(commands().size(), 1u);
  EXPECT_EQ(commands()[0].command, kRecalibrate);
  // The RECALIBRATE ends as it would have, and nothing of the IDENTIFY follows.
  EXPECT_EQ(wait_for(kBsy, 0), kIdle);
  wait_us(timing().identify_us);
  EXPECT_EQ(machine_.bus.in8(kStatus), kIdle);
}

// A new command while a sector is on offer would abandon the transfer: refused, and the sector
// stays on offer to its last word.
TEST_F(DriveRules, CommandDuringATransferIsRecordedAndTheTransferGoesOn) {
  command(kReadSectors, kDeviceLba, 2);
  EXPECT_EQ(wait_for(kBsy, 0), kIdle | kDrq);
  machine_.bus.out8(kCommand, kReadSectors);
  read_words(255);  // one word short
  machine_.bus.out8(kCommand, kIdentify);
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

// Features, sector count and LBA written while a command is busy or offers its data: not taken,
// as ATA has the host write them only with BSY and DRQ clear, and recorded. The device register
// is not taken either, without a breach: the card selects its board through it at any time.
TEST_F(DriveRules, RegisterWritesDuringACommandAreRecordedAndNotTaken) {
  command(kReadSectors, kDeviceLba, 2);
  ASSERT_EQ(machine_.bus.in8(kStatus), kBsy);
  machine_.bus.out8(kLbaLow, 0x77);
  machine_.bus.out8(kDevice, 0x10);
  machine_.bus.out8(kDevice, 0x00);
  EXPECT_EQ(wait_for(kBsy, 0), kIdle | kDrq);
  machine_.bus.out8(kSectorCount, 0x05);
  machine_.bus.out8(kDevice, 0xA0);
  EXPECT_EQ(rules(), (Rules{"register-write-during-command", "register-write-during-command"}));
  EXPECT_NE(machine_.violations()[0].details.find("register 3 <- 0x77 with status 0x80"),
            std::string::npos)
      << machine_.violations()[0].details;
  EXPECT_NE(machine_.violations()[1].details.find("256 words of command 0x20 unread"),
            std::string::npos)
      << machine_.violations()[1].details;
  read_words(256);
  EXPECT_EQ(wait_for(kBsy, 0), kIdle);
  // The registers as the transfer left them: the count done, the sector after the one read.
  EXPECT_EQ(machine_.bus.in8(kSectorCount), 0x00);
  EXPECT_EQ(machine_.bus.in8(kLbaLow), 0x03);
  EXPECT_EQ(machine_.bus.in8(kDevice), kDeviceLba);
  EXPECT_EQ(machine_.drive.record().writes_ignored, 2u);
}

// Data words only while DRQ is set: during the busy phase before the sector, in the busy phase
// after it, after the last word. Each such read gets nothing.
TEST_F(DriveRules, DataReadsWithoutDrqAreRecordedAndGetNothing) {
  command(kReadSectors, kDeviceLba, 1);
  EXPECT_EQ(machine_.bus.in16(kData), 0);  // busy
  EXPECT_EQ(wait_for(kBsy, 0), kIdle | kDrq);
  read_words(256);
  EXPECT_EQ(machine_.bus.in8(kStatus), kBsy);  // finishing the sector
  EXPECT_EQ(machine_.bus.in16(kData), 0);
  EXPECT_EQ(wait_for(kBsy, 0), kIdle);
  EXPECT_EQ(machine_.bus.in16(kData), 0);
  EXPECT_EQ(rules(),
            (Rules{"data-read-while-busy", "data-read-while-busy", "data-read-without-drq"}));
  EXPECT_EQ(machine_.drive.record().data_words, 256u);
}

// What the drive ignores, or takes, without calling it a breach: none of it is forbidden to a
// host by ATA.
struct QuietCase {
  const char* name;
  std::function<void(sim::MachineOptions&)> drive;  // the drive; a working one when empty
  std::function<void(sim::Machine&)> host;          // what the host does
  std::function<void(sim::Machine&)> check;         // what the drive then shows
};

void PrintTo(const QuietCase& c, std::ostream* os) {
  *os << c.name;
}

class DriveQuietly : public ::testing::TestWithParam<QuietCase> {};

TEST_P(DriveQuietly, NoBreach) {
  const QuietCase& c = GetParam();
  sim::MachineOptions o = eight_sectors();
  if (c.drive) c.drive(o);
  sim::Machine m(o);
  c.host(m);
  c.check(m);
  EXPECT_EQ(m.violation_count(), 0u) << sim::violation_summary(m.violation_count(), m.violations());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriveQuietly,
    ::testing::Values(
        // The drive has no data-out command: a data-port write goes nowhere.
        QuietCase{"DataPortWrite",
                  {},
                  [](sim::Machine& m) { m.bus.out8(kData, 0x12); },
                  [](sim::Machine& m) {
                    EXPECT_EQ(m.drive.record().writes_ignored, 1u);
                    EXPECT_EQ(m.bus.in8(kStatus), kIdle);
                  }},
        // ATA's device 0 only configurations: a command for device 1 is ignored, the other
        // registers are device 0's, and every register reads 0 while device 1 is addressed.
        QuietCase{"CommandsAndRegistersForTheAbsentDevice1",
                  {},
                  [](sim::Machine& m) {
                    for (uint8_t device : {0xF0, 0xB0, 0x11}) {
                      m.bus.out8(kDevice, device);
                      m.bus.out8(kLbaLow, device);
                      EXPECT_EQ(m.bus.in8(kLbaLow), 0x00) << int{device};
                      m.bus.out8(kCommand, kIdentify);
                      EXPECT_EQ(m.bus.in8(kStatus), 0x00) << int{device};
                    }
                    m.bus.out8(kDevice, kDeviceLba);
                  },
                  [](sim::Machine& m) {
                    EXPECT_TRUE(m.drive.record().commands.empty());
                    EXPECT_EQ(m.bus.in8(kLbaLow), 0x11);
                    EXPECT_EQ(m.bus.in8(kStatus), kIdle);
                  }},
        // A drive stuck busy by a fault has taken no command of the host's: a write goes
        // nowhere, as the card's line set-up writes base+4 whatever the drive shows.
        QuietCase{"WritesToADriveStuckBusy",
                  [](sim::MachineOptions& o) { o.drive.faults.stays_busy = true; },
                  [](sim::Machine& m) {
                    m.bus.out8(kLbaMid, 0x80);
                    m.bus.out8(kDevice, 0xA0);
                  },
                  [](sim::Machine& m) {
                    EXPECT_EQ(m.bus.in8(kLbaMid), 0x00);
                    EXPECT_EQ(m.bus.in8(kDevice), 0x00);
                    EXPECT_EQ(m.drive.record().writes_ignored, 1u);
                  }},
        // A read beyond the drive's last sector fails as on a real drive: ERR, IDNF; no data.
        QuietCase{"ReadBeyondTheCapacity",
                  {},
                  [](sim::Machine& m) {
                    m.bus.out8(kLbaLow, 8);  // the image, and so the drive, has sectors 0 to 7
                    m.bus.out8(kDevice, kDeviceLba);
                    m.bus.out8(kCommand, kReadSectors);
                    m.clock.advance_ns(uint64_t{sim::DriveTiming{}.first_sector_us} * kUs);
                  },
                  [](sim::Machine& m) {
                    EXPECT_EQ(m.bus.in8(kStatus), kIdle | kErr);
                    EXPECT_EQ(m.bus.in8(kError), kIdnf);
                    EXPECT_EQ(m.drive.record().data_words, 0u);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
