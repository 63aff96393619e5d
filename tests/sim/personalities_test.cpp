// The personalities table, and the drives it stands for held against what they stand for: the
// ata-fast drive against QEMU's IDE drive as tests/pc/expected/qemu-drive-probe.txt shows it,
// the ata-era drive against the tens of milliseconds of seek and rotation of its time.
#include "sim/personalities.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace {

constexpr uint16_t kBase = 0xD000;
constexpr uint16_t kData = kBase, kSectorCount = kBase + 2, kDevice = kBase + 6,
                   kStatus = kBase + 7, kCommand = kBase + 7;
constexpr uint8_t kBsy = 0x80, kIdle = 0x50, kDrq = 0x08, kErr = 0x01;
constexpr uint8_t kRecalibrate = 0x10, kReadSectors = 0x20, kIdentify = 0xEC, kUnknown = 0x01;
constexpr uint8_t kDeviceLba = 0xE0;
constexpr uint64_t kUs = 1000, kMs = 1'000'000;
constexpr int kSectorWords = 256;

TEST(Personalities, EachHasItsOwnNameAndOneLineThatSaysWhereItComesFrom) {
  std::set<std::string> names;
  for (const sim::Personality& p : sim::personalities()) {
    const std::string name = p.name;
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos)
        << name;
    EXPECT_EQ(sim::find_personality(name), &p);
    const std::string description = p.description;
    EXPECT_FALSE(description.empty()) << name;
    EXPECT_EQ(description.find('\n'), std::string::npos) << name;
    EXPECT_NE(p.apply, nullptr) << name;
  }
  EXPECT_GE(names.size(), 3u);
  EXPECT_EQ(sim::find_personality("ata"), nullptr);
  EXPECT_EQ(sim::find_personality(""), nullptr);
}

class Personality : public ::testing::Test {
 protected:
  void make(const char* personality) {
    sim::MachineOptions options;
    options.drive.image.assign(4 * 512, 0x33);
    sim::find_personality(personality)->apply(options);
    machine_ = std::make_unique<sim::Machine>(options);
  }
  sim::Machine& m() { return *machine_; }
  void command(uint8_t opcode, uint8_t count = 1) {
    m().bus.out8(kSectorCount, count);
    m().bus.out8(kDevice, opcode == kRecalibrate ? 0x00 : kDeviceLba);
    m().bus.out8(kCommand, opcode);
  }
  uint8_t status() { return m().bus.in8(kStatus); }
  void wait_us(uint64_t us) { m().clock.advance_ns(us * kUs); }
  void read_words(int words) {
    for (int k = 0; k < words; ++k) m().bus.in16(kData);
  }

  std::unique_ptr<sim::Machine> machine_;
};

// QEMU's drive: RECALIBRATE, IDENTIFY and an unknown command are done when the first poll comes
// (busy-seen none, the transfer at once); a READ SECTORS is busy at the first poll and clear at
// the next, tens of microseconds later, and so after each sector but the last, after which the
// status is 0x50 at once.
TEST_F(Personality, AtaFastAnswersAsQemusDriveDid) {
  make("ata-fast");
  command(kRecalibrate);
  EXPECT_EQ(status(), kIdle);
  command(kIdentify);
  EXPECT_EQ(status(), kIdle | kDrq);
  read_words(kSectorWords);
  EXPECT_EQ(status(), kIdle);
  command(kUnknown);
  EXPECT_EQ(status(), kIdle | kErr);

  command(kReadSectors, 2);
  EXPECT_EQ(status(), kBsy);
  wait_us(100);
  EXPECT_EQ(status(), kIdle | kDrq);
  read_words(kSectorWords);
  EXPECT_EQ(status(), kBsy);
  wait_us(100);
  EXPECT_EQ(status(), kIdle | kDrq);
  read_words(kSectorWords);
  EXPECT_EQ(status(), kIdle);
  EXPECT_EQ(m().violation_count(), 0u);
}

// A drive of the card's era: its RECALIBRATE and its first sector keep BSY for tens of
// milliseconds, a seek and the disk's rotation.
TEST_F(Personality, AtaEraSeeksAndTurnsForTensOfMillisecondsWhileBusy) {
  make("ata-era");
  for (uint8_t opcode : {kRecalibrate, kReadSectors}) {
    command(opcode);
    m().clock.advance_ns(10 * kMs);
    EXPECT_EQ(status(), kBsy) << int{opcode};
    m().clock.advance_ns(40 * kMs);
    EXPECT_EQ(status() & kBsy, 0) << int{opcode};
    if (opcode == kReadSectors) read_words(kSectorWords);
  }
  EXPECT_EQ(m().violation_count(), 0u);
}

TEST_F(Personality, DscClearsOnErrorShowsQemusStatusAfterAFailure) {
  make("dsc-clears-on-error");
  command(kUnknown);
  wait_us(sim::DriveTiming{}.abort_us);
  EXPECT_EQ(status(), 0x41);
  command(kRecalibrate);
  wait_us(sim::DriveTiming{}.recalibrate_us);
  EXPECT_EQ(status(), kIdle);
}

}  // namespace
