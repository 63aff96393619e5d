// The simulated ATA drive on its own, spoken to through its task-file registers with this test's
// own register numbers and bits, so that model and program check each other.
#include "sim/drive/ata_drive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/drive_machine.h"
#include "tests/support/test_backend.h"

namespace ata_test {
namespace {

constexpr uint8_t kBsy = 0x80, kDrdy = 0x40, kDf = 0x20, kDsc = 0x10, kDrq = 0x08, kCorr = 0x04,
                  kErr = 0x01;
constexpr uint8_t kIdle = kDrdy | kDsc;
constexpr uint8_t kAbrt = 0x04, kUnc = 0x40;
constexpr uint8_t kRecalibrate = 0x10, kReadSectors = 0x20, kIdentify = 0xEC;

class Drive {
 public:
  explicit Drive(const sim::DriveOptions& options = quick()) : drive_(clock_, options) {}

  static sim::DriveOptions quick() {
    sim::DriveOptions o;
    o.timing = sim::DriveTiming::instant();
    return o;
  }

  uint8_t status() { return drive_.read8(reg::kStatus); }
  uint8_t error() { return drive_.read8(reg::kError); }
  uint8_t read(uint16_t r) { return drive_.read8(static_cast<uint8_t>(r)); }
  uint16_t word() { return drive_.read16(reg::kData); }
  void write(uint16_t r, uint8_t v) { drive_.write8(static_cast<uint8_t>(r), v); }
  void command(uint8_t cmd, uint8_t device = 0xE0, uint8_t count = 1, uint32_t lba = 0) {
    write(reg::kSectorCount, count);
    write(reg::kLbaLow, static_cast<uint8_t>(lba));
    write(reg::kLbaMid, static_cast<uint8_t>(lba >> 8));
    write(reg::kLbaHigh, static_cast<uint8_t>(lba >> 16));
    write(reg::kDevice, device);
    write(reg::kCommand, cmd);
  }
  // Reads words while the drive offers them (at most `limit`), as the bytes of a sector.
  std::vector<uint8_t> drain(int limit = 1 << 20) {
    std::vector<uint8_t> bytes;
    while ((status() & kDrq) && limit-- > 0) {
      const uint16_t w = word();
      bytes.push_back(static_cast<uint8_t>(w));
      bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return bytes;
  }
  void wait_us(uint64_t us) { clock_.advance_ns(us * 1000); }
  const sim::DriveRecord& record() const { return drive_.record(); }

 private:
  sim::VirtualClock clock_;
  sim::AtaDrive drive_;
};

std::vector<uint8_t> sector_of(const std::vector<uint8_t>& image, int lba) {
  return std::vector<uint8_t>(image.begin() + lba * 512, image.begin() + (lba + 1) * 512);
}

// Text of IDENTIFY words, two characters a word, the first in the high byte.
std::string id_text(const std::vector<uint8_t>& data, int first_word, int words) {
  std::string text;
  for (int n = first_word; n < first_word + words; ++n) {
    text += static_cast<char>(data[2 * n + 1]);
    text += static_cast<char>(data[2 * n]);
  }
  return text;
}
uint16_t id_word(const std::vector<uint8_t>& data, int n) {
  return static_cast<uint16_t>(data[2 * n] | data[2 * n + 1] << 8);
}

TEST(AtaDrive, PowersUpIdle) {
  Drive d;
  EXPECT_EQ(d.status(), kIdle);
  EXPECT_EQ(d.error(), 0);
}

// A drive finds its track 0 itself at power-on: a read needs no RECALIBRATE first.
TEST(AtaDrive, ReadsItsSectorsRightAfterPowerOn) {
  sim::DriveOptions o = Drive::quick();
  o.image = patterned_image(2);
  Drive d(o);
  d.command(kReadSectors, 0xE0, 1, 1);
  EXPECT_EQ(d.drain(), sector_of(o.image, 1));
  EXPECT_EQ(d.status(), kIdle);
}

TEST(AtaDrive, BusyForItsTimeTakingNoWrite) {
  sim::DriveOptions o = Drive::quick();
  o.timing.recalibrate_us = 3000;
  Drive d(o);
  d.command(kRecalibrate, 0x00);
  d.write(reg::kFeatures, 0x77);                               // refused while busy
  d.write(reg::kCommand, kIdentify);                           // refused while busy
  d.write(reg::kDevice, 0xA0);                                 // refused while busy
  for (int k = 0; k < 1000; ++k) ASSERT_EQ(d.status(), kBsy);  // polling does not hurry it
  EXPECT_EQ(d.error(), 0);
  d.wait_us(2999);
  EXPECT_EQ(d.status(), kBsy);
  d.wait_us(1);
  EXPECT_EQ(d.status(), kIdle);
  EXPECT_EQ(d.read(reg::kDevice), 0x00);
  EXPECT_EQ(d.record().writes_ignored, 2u);
  ASSERT_EQ(d.record().commands.size(), 1u);
  EXPECT_EQ(d.record().commands[0].command, kRecalibrate);
  EXPECT_EQ(d.record().commands[0].features, 0x00);
  EXPECT_EQ(d.record().status_reads, 1002u);
}

// Device 1 does not exist behind the drive (the card routes its board before the drive sees
// anything): with the device bit set, every register reads 0 and no command is taken.
TEST(AtaDrive, AnswersForAnAbsentDevice1AndTakesNoCommandForIt) {
  Drive d;
  for (uint8_t device : {0xB0, 0xF0, 0x10}) {
    d.write(reg::kDevice, device);
    for (uint16_t r : {reg::kError, reg::kSectorCount, reg::kLbaLow, reg::kLbaMid, reg::kLbaHigh,
                       reg::kDevice, reg::kStatus}) {
      EXPECT_EQ(d.read(r), 0x00) << int{device} << " +" << r;
    }
    EXPECT_EQ(d.word(), 0x0000);
    d.command(kIdentify, device);
    d.write(reg::kDevice, 0xA0);
    EXPECT_EQ(d.status(), kIdle) << int{device};
  }
  EXPECT_TRUE(d.record().commands.empty());
  EXPECT_EQ(d.record().data_reads_without_drq, 0u) << "device 0 was not addressed";
}

TEST(AtaDrive, IdentifyGivesSerialModelAndCapacityThenEndsItsDataPhase) {
  sim::DriveOptions o = Drive::quick();
  o.serial = "S123";
  o.model = "A MODEL NAME THAT IS LONGER THAN FORTY CHARACTERS";
  o.image.resize(70000 * 512 + 1);  // 70001 sectors, beyond one word
  Drive d(o);
  d.command(kIdentify);
  EXPECT_EQ(d.status(), kIdle | kDrq);
  const std::vector<uint8_t> data = d.drain();
  ASSERT_EQ(data.size(), 512u);
  EXPECT_EQ(id_text(data, 10, 10), "S123                ");
  EXPECT_EQ(id_text(data, 27, 20), "A MODEL NAME THAT IS LONGER THAN FORTY C");
  EXPECT_EQ(id_word(data, 60), 70001 & 0xFFFF);
  EXPECT_EQ(id_word(data, 61), 70001 >> 16);
  EXPECT_EQ(id_word(data, 0), 0x0040);       // fixed drive
  EXPECT_NE(id_word(data, 49) & 0x0200, 0);  // LBA supported
  EXPECT_EQ(d.status(), kIdle);
  EXPECT_EQ(d.word(), 0);  // nothing offered: counted, not delivered
  EXPECT_EQ(d.record().data_words, 256u);
  EXPECT_EQ(d.record().data_reads_without_drq, 1u);
}

// An image file larger than 28-bit LBAs reach (2^32 sectors and more, which 32 bits would wrap):
// IDENTIFY reports every sector they do reach, and the last of them is read from its place.
TEST(AtaDrive, ALargerImageThanTwentyEightBitsReachReportsWhatTheyReach) {
  test_support::ScratchDir scratch;
  const std::filesystem::path image = scratch.path() / "large.img";
  constexpr uint32_t kLastLba28 = 0x0FFFFFFE;
  const std::vector<uint8_t> last(512, 0xA5);
  {
    std::ofstream out(image, std::ios::binary);
    out.seekp(static_cast<std::streamoff>(uint64_t{kLastLba28} * 512));
    out.write(reinterpret_cast<const char*>(last.data()), 512);
  }
  const struct {
    uint64_t bytes;
    uint32_t reported;
  } cases[] = {
      {uint64_t{kLastLba28} * 512 + 512, 0x0FFFFFFF},  // exactly what they reach
      {(uint64_t{1} << 32) * 512 + 512, 0x0FFFFFFF},   // 2^32 + 1 sectors
      {uint64_t{1} << 43, 0x0FFFFFFF},                 // 8 TiB
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::filesystem::resize_file(image, c.bytes);
    sim::DriveOptions o = Drive::quick();
    o.image_path = image.string();
    Drive d(o);
    d.command(kIdentify);
    const std::vector<uint8_t> data = d.drain();
    ASSERT_EQ(data.size(), 512u);
    EXPECT_EQ(id_word(data, 60), c.reported & 0xFFFF);
    EXPECT_EQ(id_word(data, 61), c.reported >> 16);
    d.command(kReadSectors, 0xEF, 1, kLastLba28 & 0xFFFFFF);
    EXPECT_EQ(d.drain(), last);
    EXPECT_EQ(d.status(), kIdle);
  }
}

TEST(AtaDrive, ReadSectorsAddressesTwentyEightBitsReadsZerosPastTheImageNotPastTheCapacity) {
  sim::DriveOptions o = Drive::quick();
  o.image = patterned_image(4);
  o.capacity_sectors = 0x1000003;  // the image holds only the first 4 of them
  Drive d(o);
  d.command(kReadSectors, 0xE0, 2, 2);
  EXPECT_EQ(d.drain(256), sector_of(o.image, 2));
  EXPECT_EQ(d.status(), kIdle | kDrq);  // the second sector follows at once
  EXPECT_EQ(d.drain(), sector_of(o.image, 3));
  EXPECT_EQ(d.status(), kIdle);

  // Device bits 3 to 0 are LBA bits 27 to 24: LBA 0x1000002 lies far past the image.
  d.command(kReadSectors, 0xE1, 1, 2);
  EXPECT_EQ(d.drain(), std::vector<uint8_t>(512, 0));
  // LBA 0x1000003 is the first the drive does not have: its ID is not found.
  d.command(kReadSectors, 0xE1, 1, 3);
  EXPECT_EQ(d.status(), kIdle | kErr);
  EXPECT_EQ(d.error(), 0x10);
  d.command(kReadSectors, 0xE0, 2, 3);  // the image's last sector, then one past it
  const std::vector<uint8_t> two = d.drain();
  EXPECT_EQ(std::vector<uint8_t>(two.begin(), two.begin() + 512), sector_of(o.image, 3));
  EXPECT_EQ(std::vector<uint8_t>(two.begin() + 512, two.end()), std::vector<uint8_t>(512, 0));
  // Sector count 0 stands for 256 sectors.
  d.command(kReadSectors, 0xE0, 0, 0);
  EXPECT_EQ(d.drain().size(), 256u * 512u);
}

// As QEMU's drive: the board's select and release while the drive is busy leave device 0
// addressed (the card routes the board itself), and the device register as the command wrote it.
TEST(AtaDrive, KeepsItsDeviceRegisterWhileACommandIsUnderWay) {
  sim::DriveOptions o;
  o.image = patterned_image(4);
  Drive d(o);
  d.command(kReadSectors, 0xE0, 1, 1);
  d.write(reg::kDevice, 0x10);
  EXPECT_EQ(d.status(), kBsy);
  d.write(reg::kDevice, 0x00);
  d.wait_us(o.timing.first_sector_us);
  d.write(reg::kDevice, 0xB0);
  EXPECT_EQ(d.status(), kIdle | kDrq);
  EXPECT_EQ(d.drain(), sector_of(o.image, 1));
  EXPECT_EQ(d.read(reg::kDevice), 0xE0);
}

TEST(AtaDrive, AbortsUnknownCommandsAndChsReads) {
  Drive d;
  d.command(0xC8);  // READ DMA: not implemented
  EXPECT_EQ(d.status(), kIdle | kErr);
  EXPECT_EQ(d.error(), kAbrt);
  d.command(kRecalibrate, 0x00);  // a good command clears the error
  EXPECT_EQ(d.status(), kIdle);
  EXPECT_EQ(d.error(), 0);
  d.command(kReadSectors, 0xA0);  // CHS addressing
  EXPECT_EQ(d.status(), kIdle | kErr);
  EXPECT_EQ(d.error(), kAbrt);
  EXPECT_EQ(d.record().commands.size(), 3u);
}

TEST(AtaDrive, BusyAfterEachSectorForItsTime) {
  sim::DriveOptions o = Drive::quick();
  o.timing.next_sector_us = o.timing.last_sector_us = 500;
  o.image = patterned_image(3);
  Drive d(o);
  d.command(kReadSectors, 0xE0, 2, 0);
  EXPECT_EQ(d.drain(), sector_of(o.image, 0));  // it stops at the busy status after the sector
  for (int k = 0; k < 1000; ++k) ASSERT_EQ(d.status(), kBsy);
  d.wait_us(500);
  EXPECT_EQ(d.drain(), sector_of(o.image, 1));
  EXPECT_EQ(d.status(), kBsy);
  d.wait_us(500);
  EXPECT_EQ(d.status(), kIdle);
}

// A command written before the host has read the last word is not taken: the drive goes on
// offering the rest of the sector.
TEST(AtaDrive, NoNewCommandBeforeTheTransferEnds) {
  sim::DriveOptions o = Drive::quick();
  o.image = patterned_image(3);
  Drive d(o);
  d.command(kReadSectors, 0xE0, 1, 0);
  const std::vector<uint8_t> first = d.drain(10);
  d.command(kReadSectors, 0xE0, 1, 2);
  std::vector<uint8_t> rest = d.drain();
  rest.insert(rest.begin(), first.begin(), first.end());
  EXPECT_EQ(rest, sector_of(o.image, 0));
  EXPECT_EQ(d.record().commands.size(), 1u);
  d.command(kReadSectors, 0xE0, 1, 2);
  EXPECT_EQ(d.drain(), sector_of(o.image, 2));
}

// Drives of ATA-3 and before keep DSC through an error; QEMU's clears it.
TEST(AtaDrive, AFailedCommandKeepsDscUnlessTheDriveClearsIt) {
  struct Case {
    const char* name;
    uint8_t command;
    uint32_t lba;
  };
  const Case cases[] = {{"unknown command", 0xC8, 0}, {"past the end", kReadSectors, 2}};
  for (bool clears : {false, true}) {
    sim::DriveOptions o = Drive::quick();
    o.image = patterned_image(2);
    o.error_clears_dsc = clears;
    Drive d(o);
    for (const Case& c : cases) {
      d.command(c.command, 0xE0, 1, c.lba);
      EXPECT_EQ(d.status(), clears ? kDrdy | kErr : kIdle | kErr) << c.name << " " << clears;
      d.command(kRecalibrate, 0x00);
      EXPECT_EQ(d.status(), kIdle) << c.name << " " << clears;
    }
  }
}

TEST(AtaDriveFaults, ErrorOnACommandOrOnASector) {
  sim::DriveOptions o = Drive::quick();
  o.image = patterned_image(4);
  o.faults.errors.push_back(sim::ErrorFault{0x02, kRecalibrate, std::nullopt});
  o.faults.errors.push_back(sim::ErrorFault{kUnc, std::nullopt, 2});
  Drive d(o);
  d.command(kIdentify);
  EXPECT_EQ(d.drain().size(), 512u);
  d.command(kRecalibrate, 0x00);
  EXPECT_EQ(d.status(), kIdle | kErr);
  EXPECT_EQ(d.error(), 0x02);
  // Sectors 1 and 2: the first is delivered, the command ends at the second.
  d.command(kReadSectors, 0xE0, 2, 1);
  EXPECT_EQ(d.drain(), sector_of(o.image, 1));
  EXPECT_EQ(d.status(), kIdle | kErr);
  EXPECT_EQ(d.error(), kUnc);
  d.command(kReadSectors, 0xE0, 1, 3);
  EXPECT_EQ(d.drain(), sector_of(o.image, 3));
  EXPECT_EQ(d.status(), kIdle);
}

TEST(AtaDriveFaults, StatusBitsStuckOnOrOff) {
  struct Case {
    void (*set)(sim::DriveFaults&);
    uint8_t status;
  };
  const Case cases[] = {
      {[](sim::DriveFaults& f) { f.stays_busy = true; }, kBsy | kIdle},
      {[](sim::DriveFaults& f) { f.never_ready = true; }, kDsc},
      {[](sim::DriveFaults& f) { f.seek_incomplete = true; }, kDrdy},
      {[](sim::DriveFaults& f) { f.write_fault = true; }, kIdle | kDf},
      {[](sim::DriveFaults& f) { f.corrected_data = true; }, kIdle | kCorr},
      {[](sim::DriveFaults& f) { f.stuck_status = 0x5A; }, 0x5A},
  };
  for (const Case& c : cases) {
    sim::DriveOptions o = Drive::quick();
    c.set(o.faults);
    Drive d(o);
    EXPECT_EQ(d.status(), c.status);
    d.command(kRecalibrate, 0x00);
    EXPECT_EQ(d.status(), c.status);
  }
}

TEST(AtaDriveFaults, StaysBusyTakesNoCommand) {
  sim::DriveOptions o = Drive::quick();
  o.faults.stays_busy = true;
  Drive d(o);
  d.command(kIdentify);
  EXPECT_TRUE(d.record().commands.empty());
  EXPECT_EQ(d.record().writes_ignored, 5u);  // all but the device register
  EXPECT_EQ(d.status() & kDrq, 0);
}

TEST(AtaDriveFaults, NoDataPhaseAfterReadCommands) {
  sim::DriveOptions o = Drive::quick();
  o.faults.no_drq_after_read = true;
  o.image = patterned_image(2);
  Drive d(o);
  for (uint8_t cmd : {kIdentify, kReadSectors}) {
    d.command(cmd);
    EXPECT_EQ(d.status(), kIdle) << int{cmd};
  }
  EXPECT_EQ(d.record().commands.size(), 2u);
}

TEST(AtaDriveFaults, HangsBusyAfterTheChosenWordOfACommand) {
  sim::DriveOptions o = Drive::quick();
  o.faults.busy_after_words = 300;
  o.image = patterned_image(3);
  Drive d(o);
  d.command(kReadSectors, 0xE0, 2, 0);
  EXPECT_EQ(d.drain().size(), 600u);
  for (int k = 0; k < 1000; ++k) ASSERT_EQ(d.status(), kBsy);
  d.command(kRecalibrate, 0x00);  // refused: the drive is hung
  EXPECT_EQ(d.record().commands.size(), 1u);
}

}  // namespace
}  // namespace ata_test
