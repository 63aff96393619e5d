// The drive's phases in virtual time on the port bus, for the default drive and for each drive
// personality, polled at every microsecond: BSY from the write of a command (ATA gives the drive
// 400 ns; the first read comes 1 us later) until its data is on offer or it has ended, with no
// state between the two; after each sector of a read BSY until the next sector or the end.
// Polling never hurries the drive; only time does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "sim/machine.h"
#include "tests/support/drive_personalities.h"
#include "tests/support/protocol_summary.h"

namespace {

constexpr uint16_t kBase = 0xD000;
constexpr uint16_t kData = kBase, kSectorCount = kBase + 2, kDevice = kBase + 6,
                   kStatus = kBase + 7, kCommand = kBase + 7;
constexpr uint8_t kBsy = 0x80, kDsc = 0x10, kDrq = 0x08, kErr = 0x01, kIdle = 0x50;
constexpr uint8_t kDeviceLba = 0xE0;
constexpr uint64_t kUs = 1000;
constexpr int kSectorWords = 256;

using test_support::drive_names;
using test_support::test_name_of;

// The named drive with an image of 4 sectors.
sim::MachineOptions drive_of(const std::string& drive) {
  sim::MachineOptions options = test_support::options_of(drive);
  options.drive.image.assign(4 * 512, 0x22);
  return options;
}

// Polls the status at every microsecond while BSY is set: each such read shows BSY alone. Returns
// the first status without BSY and how long after `since_ns` the drive saw that read.
struct Settled {
  uint8_t status;
  uint64_t after_us;
};
Settled poll_until_not_busy(sim::Machine& m, uint64_t since_ns) {
  for (;;) {
    const uint64_t at = m.clock.now_ns();
    const uint8_t status = m.bus.in8(kStatus);
    if (status != kBsy) {
      EXPECT_EQ(status & kBsy, 0) << "BSY with other bits";
      return Settled{status, (at - since_ns) / kUs};
    }
  }
}

// A drive still spinning up from power-on is ready for its first command when its spin-up ends.
void wait_until_ready(sim::Machine& m, const sim::MachineOptions& options) {
  m.clock.advance_ns(uint64_t{options.drive.timing.spin_up_us} * kUs);
  ASSERT_EQ(m.bus.in8(kStatus), kIdle);
}

// The read that ends a phase is the first at or after its end; the first read of all comes 1 us
// after the access that began the phase.
uint64_t first_read_after(uint32_t busy_us) {
  return std::max<uint64_t>(busy_us, 1);
}

struct CommandCase {
  const char* name;
  uint8_t command;
  uint8_t device;
  uint32_t sim::DriveTiming::*busy_us;
  uint8_t then;  // the status at the end of the busy phase
};

void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class DriveCommandPhase : public ::testing::TestWithParam<std::tuple<std::string, CommandCase>> {};

TEST_P(DriveCommandPhase, BusyFromTheWriteUntilTheDataOrTheEnd) {
  const auto& [drive, c] = GetParam();
  sim::MachineOptions options = drive_of(drive);
  sim::Machine m(options);
  wait_until_ready(m, options);
  const uint32_t busy_us = options.drive.timing.*c.busy_us;
  m.bus.out8(kDevice, c.device);
  const uint64_t written = m.clock.now_ns();
  m.bus.out8(kCommand, c.command);
  const Settled settled = poll_until_not_busy(m, written);
  const bool dsc_cleared = (c.then & kErr) != 0 && options.drive.error_clears_dsc;
  EXPECT_EQ(settled.status, dsc_cleared ? c.then & ~kDsc : c.then);
  EXPECT_EQ(settled.after_us, first_read_after(busy_us));
  EXPECT_EQ(m.violation_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Drives, DriveCommandPhase,
    ::testing::Combine(
        ::testing::ValuesIn(drive_names()),
        ::testing::Values(
            CommandCase{"recalibrate", 0x10, 0x00, &sim::DriveTiming::recalibrate_us, kIdle},
            CommandCase{"identify", 0xEC, kDeviceLba, &sim::DriveTiming::identify_us, kIdle | kDrq},
            CommandCase{"read_sectors", 0x20, kDeviceLba, &sim::DriveTiming::first_sector_us,
                        kIdle | kDrq},
            CommandCase{"unknown", 0x01, kDeviceLba, &sim::DriveTiming::abort_us, kIdle | kErr})),
    [](const auto& info) {
      return test_name_of(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

class DriveSectorPhase : public ::testing::TestWithParam<std::string> {};

// After the last word of each sector of a multi-sector read the drive is busy until the next
// sector is on offer, and after the last one until the command ends.
TEST_P(DriveSectorPhase, BusyAfterEachSectorUntilTheNextOrTheEnd) {
  sim::MachineOptions options = drive_of(GetParam());
  sim::Machine m(options);
  wait_until_ready(m, options);
  m.bus.out8(kSectorCount, 2);
  m.bus.out8(kDevice, kDeviceLba);
  m.bus.out8(kCommand, 0x20);
  ASSERT_EQ(poll_until_not_busy(m, m.clock.now_ns()).status, kIdle | kDrq);
  const uint32_t after_sector_us[] = {options.drive.timing.next_sector_us,
                                      options.drive.timing.last_sector_us};
  const uint8_t then[] = {kIdle | kDrq, kIdle};
  for (int sector = 0; sector < 2; ++sector) {
    for (int k = 1; k < kSectorWords; ++k) m.bus.in16(kData);
    const uint64_t last_word = m.clock.now_ns();
    m.bus.in16(kData);
    const Settled settled = poll_until_not_busy(m, last_word);
    EXPECT_EQ(settled.status, then[sector]) << sector;
    EXPECT_EQ(settled.after_us, first_read_after(after_sector_us[sector])) << sector;
  }
  EXPECT_EQ(m.drive.record().data_words, 2u * kSectorWords);
  EXPECT_EQ(m.violation_count(), 0u);
}

// A drive that spins up from power-on is busy for that long: the line initialisation's byte
// that the card writes through its registers is no breach, but a command then is not taken.
TEST(DriveSpinUp, BusyFromPowerOnAndDeafToCommandsUntilReady) {
  sim::MachineOptions options = drive_of("spin-up");
  const uint64_t spin_up_ns = uint64_t{options.drive.timing.spin_up_us} * kUs;
  ASSERT_GT(spin_up_ns, 0u);
  sim::Machine m(options);
  m.bus.out8(kBase + 4, 0x80);
  m.bus.out8(kDevice, kDeviceLba);
  m.bus.out8(kCommand, 0xEC);
  EXPECT_EQ(m.bus.in8(kStatus), kBsy);
  EXPECT_EQ(test_support::rule_ids(m.violations()), std::vector<std::string>{"command-while-busy"});
  m.clock.advance_ns(spin_up_ns - m.clock.now_ns() - kUs);
  EXPECT_EQ(m.bus.in8(kStatus), kBsy) << "ready before its spin-up has ended";
  EXPECT_EQ(m.bus.in8(kStatus), kIdle) << "not ready once its spin-up has ended";
  EXPECT_TRUE(m.drive.record().commands.empty());
}

INSTANTIATE_TEST_SUITE_P(Drives, DriveSectorPhase, ::testing::ValuesIn(drive_names()),
                         [](const auto& info) { return test_name_of(info.param); });

}  // namespace
