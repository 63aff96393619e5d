// The drive's phases in virtual time, on the port bus: when each command is taken, how long it
// is busy, when its sector is on offer, and the busy phase after the sector. Polling never
// hurries it; only time does.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/machine.h"

namespace {

constexpr uint16_t kBase = 0xD000;
constexpr uint16_t kData = kBase, kDevice = kBase + 6, kStatus = kBase + 7, kCommand = kBase + 7;
constexpr uint8_t kBsy = 0x80, kDrq = 0x08, kIdle = 0x50;
constexpr uint64_t kUs = 1000;

// The status at `us` microseconds after the command was written.
struct Sample {
  uint64_t us;
  uint8_t status;
};

struct PhaseCase {
  const char* name;
  uint8_t command;
  uint8_t device;
  std::vector<Sample> before_data;  // in time order; the last one shows DRQ for data commands
};

void PrintTo(const PhaseCase& c, std::ostream* os) {
  *os << c.name;
}

class DrivePhases : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(DrivePhases, StatusFollowsVirtualTimeNotPolls) {
  sim::MachineOptions options;
  options.drive.image.assign(4 * 512, 0x22);
  options.drive.heads_calibrated = true;
  sim::Machine m(options);
  const PhaseCase& c = GetParam();
  m.bus.out8(kDevice, c.device);
  const uint64_t written = m.clock.now_ns();
  m.bus.out8(kCommand, c.command);
  for (size_t k = 0; k < c.before_data.size(); ++k) {
    const Sample& s = c.before_data[k];
    const uint64_t at = written + s.us * kUs;
    ASSERT_LE(m.clock.now_ns(), at) << s.us;
    m.clock.advance_ns(at - m.clock.now_ns());
    EXPECT_EQ(m.bus.in8(kStatus), s.status) << c.name << " at " << s.us << " us";
    if (k + 1 == c.before_data.size()) break;
    // Polls up to just before the next sample (each costs 1 us) change nothing.
    const uint64_t gap = c.before_data[k + 1].us - s.us;
    if (gap < 10) continue;  // a sample at each side of a phase's end
    for (uint64_t p = 3; p < gap; ++p) m.bus.in8(kStatus);
    EXPECT_EQ(m.bus.in8(kStatus), s.status) << c.name << " after polls from " << s.us << " us";
  }
  // Only the samples before the drive had taken the command broke a rule.
  for (const sim::Violation& v : m.violations()) {
    EXPECT_EQ(v.rule, "status-read-before-command-taken");
    EXPECT_LT(v.at_ns, written + 250 * kUs);
  }
}

// The defaults: taken 250 us after the write; RECALIBRATE busy 20 ms; IDENTIFY busy 300 us and
// READ SECTORS 120 us, their data on offer 4.5 ms after the write.
INSTANTIATE_TEST_SUITE_P(
    Defaults, DrivePhases,
    ::testing::Values(PhaseCase{"recalibrate",
                                0x10,
                                0x00,
                                {{200, kIdle}, {251, kBsy}, {20'249, kBsy}, {20'251, kIdle}}},
                      PhaseCase{"identify",
                                0xEC,
                                0xE0,
                                {{249, kIdle},
                                 {251, kBsy},
                                 {549, kBsy},
                                 {551, kIdle},
                                 {4'499, kIdle},
                                 {4'500, kIdle | kDrq}}},
                      PhaseCase{"read_sectors",
                                0x20,
                                0xE0,
                                {{100, kIdle},
                                 {251, kBsy},
                                 {369, kBsy},
                                 {371, kIdle},
                                 {4'499, kIdle},
                                 {4'501, kIdle | kDrq}}}),
    [](const auto& info) { return std::string(info.param.name); });

// After the last word of a sector the drive is busy for 100 us before the next sector or the
// end, however often it is polled.
TEST(DrivePhases, BusyAfterEachSector) {
  sim::MachineOptions options;
  options.drive.image.assign(4 * 512, 0x22);
  options.drive.heads_calibrated = true;
  options.drive.timing.read_sectors = {0, 0};
  options.drive.timing.command_taken_us = 0;
  sim::Machine m(options);
  m.bus.out8(kBase + 2, 2);  // two sectors
  m.bus.out8(kDevice, 0xE0);
  m.bus.out8(kCommand, 0x20);
  for (int sector = 0; sector < 2; ++sector) {
    ASSERT_EQ(m.bus.in8(kStatus), kIdle | kDrq) << sector;
    for (int k = 0; k < 256; ++k) m.bus.in16(kData);
    const uint64_t last_word = m.clock.now_ns();
    for (int k = 0; k < 98; ++k) ASSERT_EQ(m.bus.in8(kStatus), kBsy) << sector;
    m.clock.advance_ns(last_word + 100 * kUs - m.clock.now_ns());
  }
  EXPECT_EQ(m.bus.in8(kStatus), kIdle);
  EXPECT_TRUE(m.violations().empty());
}

}  // namespace
