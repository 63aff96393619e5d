// The PIO sector transfer into the sector buffer, and IDENTIFY DEVICE through the whole chain,
// on the simulated card and drive.
#include "ata/ata_pio.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ata/ata_command.h"
#include "platform/services.h"
#include "tests/support/drive_machine.h"

namespace ata_test {
namespace {

constexpr uint8_t kFill = 0xA5;  // what the buffer holds before a transfer
constexpr uint64_t kMs = 1'000'000;

void fill_buffer() {
  std::memset(sector_buffer, kFill, sizeof sector_buffer);
}

bool buffer_filled_from(int first) {
  return std::all_of(sector_buffer + first, sector_buffer + kSectorBufferBytes,
                     [](uint8_t b) { return b == kFill; });
}

// Sector `lba` of `image` as the buffer must hold it: every word high byte first.
std::vector<uint8_t> swapped(const std::vector<uint8_t>& image, int lba, int words = 256) {
  std::vector<uint8_t> out;
  for (int n = 0; n < words; ++n) {
    out.push_back(image[lba * 512 + 2 * n + 1]);
    out.push_back(image[lba * 512 + 2 * n]);
  }
  return out;
}

std::vector<uint8_t> buffer_bytes(int first, int count) {
  return std::vector<uint8_t>(sector_buffer + first, sector_buffer + first + count);
}

sim::DriveOptions drive_with_image(int sectors) {
  sim::DriveOptions drive;
  drive.image = patterned_image(sectors);
  return drive;
}

// READ SECTORS of `count` sectors from `lba`, as the program issues it, and the millisecond it
// then waits for the sector to reach the drive's buffer.
uint16_t read_command(uint8_t lba, uint8_t count = 1) {
  const uint16_t code = ata_command(0x01, count, lba, 0, 0, 0xE0, 0x20);
  hw_delay_ms(1);
  return code;
}

TEST(AtaReadPio, OneSectorLandsInTheFirst512BytesHighByteFirst) {
  sim::DriveOptions drive = drive_with_image(8);
  drive.image[5 * 512 + 0] = 0x42;  // word 0 of LBA 5: low byte 0x42, high byte 0x41
  drive.image[5 * 512 + 1] = 0x41;
  DriveMachine m(drive);
  fill_buffer();
  EXPECT_EQ(read_command(5), 0);
  EXPECT_EQ(ata_read_pio(1), 0);

  EXPECT_EQ(sector_buffer[0], 0x41);
  EXPECT_EQ(sector_buffer[1], 0x42);
  EXPECT_EQ(buffer_bytes(0, 512), swapped(drive.image, 5));
  EXPECT_TRUE(buffer_filled_from(512));
  EXPECT_EQ(m.machine.drive.record().data_words, 256u);
  EXPECT_EQ(m.machine.drive.record().data_reads_without_drq, 0u);
  EXPECT_EQ(m.machine.drive.status(), 0x50);
  EXPECT_EQ(platform::screen().row_text(12), std::string(80, ' '));
}

TEST(AtaReadPio, EveryWordIsPolledThenReadAndTheSectorEndsWithTwoStatusTests) {
  const std::vector<uint8_t> image = patterned_image(2);
  DriveMachine m(drive_with_image(2));
  read_command(1);
  m.machine.bus.clear_trace();
  ata_read_pio(1);

  std::vector<DriveAccess> expected = {Read(reg::kStatus, 0x58)};  // DRQ on entry
  for (int n = 0; n < 256; ++n) {
    expected.push_back(Read(reg::kStatus, 0x58));
    const uint16_t word = static_cast<uint16_t>(image[512 + 2 * n] | image[512 + 2 * n + 1] << 8);
    expected.push_back(DriveAccess{false, 16, reg::kData, word});
  }
  // After the last word: the busy wait's read finds the drive finishing the sector, and one
  // delay later clear; then the class test, the DRQ test (clear: done), the ready check's three
  // reads and the error check's one.
  expected.push_back(Read(reg::kStatus, 0x80));
  expected.insert(expected.end(), 7, Read(reg::kStatus, 0x50));
  EXPECT_EQ(m.drive_accesses(), expected);
}

TEST(AtaReadPio, CountZeroMovesNothingAndDecodesTheStatus) {
  DriveMachine m(drive_with_image(2));
  fill_buffer();
  read_command(1);
  EXPECT_EQ(ata_read_pio(0), 0);
  EXPECT_TRUE(buffer_filled_from(0));
  EXPECT_EQ(m.machine.drive.record().data_words, 0u);
  EXPECT_EQ(m.machine.drive.status() & 0x08, 0x08);  // the drive still offers its sector
}

TEST(AtaReadPio, SeveralSectorsFollowEachOtherAndCountIsCappedAtTheBuffer) {
  DriveMachine m(drive_with_image(16));
  fill_buffer();
  read_command(3, 2);
  EXPECT_EQ(ata_read_pio(2), 0);
  EXPECT_EQ(buffer_bytes(0, 512), swapped(patterned_image(16), 3));
  EXPECT_EQ(buffer_bytes(512, 512), swapped(patterned_image(16), 4));
  EXPECT_TRUE(buffer_filled_from(1024));

  // Twelve sectors asked for: eleven fit; the bytes after them stay as they were.
  fill_buffer();
  read_command(0, 12);
  EXPECT_EQ(ata_read_pio(12), 0);
  EXPECT_EQ(buffer_bytes(10 * 512, 512), swapped(patterned_image(16), 10));
  EXPECT_TRUE(buffer_filled_from(11 * 512));
  EXPECT_EQ(m.machine.drive.record().data_words, (2u + 11u) * 256u);
}

TEST(AtaReadPio, WriteFaultDuringTheTransferStillMovesTheDataThenGivesCode4) {
  sim::DriveOptions drive = drive_with_image(2);
  drive.faults.write_fault = true;
  DriveMachine m(drive);
  fill_buffer();
  EXPECT_EQ(read_command(1), 0);  // DRQ: the transfer's decoding tells DF
  m.machine.bus.clear_trace();
  EXPECT_EQ(ata_read_pio(1), 4);
  EXPECT_EQ(m.drive_accesses()[1], Read(reg::kStatus, 0x78));  // the first word's poll
  EXPECT_EQ(buffer_bytes(0, 512), swapped(drive.image, 1));
  EXPECT_EQ(platform::screen().text(34, 12, 43), "              Write Fault                  ");
}

TEST(AtaReadPio, BusyAfterTheSectorWaitsTenSecondsThenGivesCode15) {
  sim::DriveOptions drive = drive_with_image(2);
  drive.faults.busy_after_words = 256;
  DriveMachine m(drive);
  m.machine.keys.push(kEsc);
  fill_buffer();
  read_command(1);
  const uint64_t start = m.machine.clock.now_ns();
  EXPECT_EQ(ata_read_pio(1), 15);
  const uint64_t spent = m.machine.clock.now_ns() - start;
  EXPECT_GE(spent, 10'000 * kMs);
  EXPECT_LT(spent, 10'100 * kMs);  // the delays and the port accesses around them
  EXPECT_EQ(buffer_bytes(0, 512), swapped(drive.image, 1));
  EXPECT_EQ(m.machine.keys.remaining(), 0u);
}

TEST(AtaReadPio, ShortBusyAfterTheSectorIsWaitedOutInMilliseconds) {
  sim::DriveOptions drive = drive_with_image(2);
  drive.timing.last_sector_us = 3'500;
  DriveMachine m(drive);
  read_command(1);
  const uint64_t start = m.machine.clock.now_ns();
  EXPECT_EQ(ata_read_pio(1), 0);
  // Busy for 3.5 ms after the sector: four 1 ms delays, then the clear read.
  const uint64_t spent = m.machine.clock.now_ns() - start;
  EXPECT_GE(spent, 4 * kMs);
  EXPECT_LT(spent, 5 * kMs);
}

TEST(AtaReadPio, WordWaitIsBoundedAndTheDecodingReportsTheHungDrive) {
  sim::DriveOptions drive = drive_with_image(2);
  drive.faults.busy_after_words = 100;  // hangs in the middle of the sector
  DriveMachine m(drive);
  m.machine.keys.push(kEsc);
  fill_buffer();
  read_command(1);
  const uint64_t start = m.machine.clock.now_ns();
  EXPECT_EQ(ata_read_pio(1), 15);
  const uint64_t spent = m.machine.clock.now_ns() - start;
  EXPECT_GE(spent, 10'000 * kMs);
  EXPECT_LT(spent, 10'100 * kMs);
  // The words that came are stored; the rest of the buffer is as it was.
  EXPECT_EQ(buffer_bytes(0, 200), swapped(drive.image, 1, 100));
  EXPECT_TRUE(buffer_filled_from(200));
  EXPECT_EQ(m.machine.drive.record().data_reads_without_drq, 0u);
}

struct NoDataCase {
  const char* name;
  sim::DriveFaults faults;
  uint16_t code;
};
void PrintTo(const NoDataCase& c, std::ostream* os) {
  *os << c.name;
}

class NoData : public ::testing::TestWithParam<NoDataCase> {};

TEST_P(NoData, DrqClearOnEntryLeavesTheBufferUnchanged) {
  sim::DriveOptions drive = drive_with_image(4);
  drive.faults = GetParam().faults;
  DriveMachine m(drive);
  // A sector read before (where the drive has one): the buffer must keep what it holds.
  fill_buffer();
  read_command(1);
  ata_read_pio(1);
  const std::vector<uint8_t> before = buffer_bytes(0, kSectorBufferBytes);
  read_command(2);
  m.machine.bus.clear_trace();
  EXPECT_EQ(ata_read_pio(1), GetParam().code);
  EXPECT_EQ(buffer_bytes(0, kSectorBufferBytes), before);
  for (const DriveAccess& a : m.drive_accesses()) EXPECT_NE(a.reg, reg::kData);
}

sim::DriveFaults error_at_lba_2(uint8_t error) {
  sim::DriveFaults f;
  f.errors.push_back(sim::ErrorFault{error, std::nullopt, 2});
  return f;
}

INSTANTIATE_TEST_SUITE_P(Faults, NoData,
                         ::testing::Values(NoDataCase{"NoDrq",
                                                      [] {
                                                        sim::DriveFaults f;
                                                        f.no_drq_after_read = true;
                                                        return f;
                                                      }(),
                                                      0},
                                           NoDataCase{"UncorrectableSector", error_at_lba_2(0x40),
                                                      3},
                                           NoDataCase{"SectorNotFound", error_at_lba_2(0x10), 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AtaIdentify, FortyCharacterModelArrivesInReadingOrder) {
  sim::DriveOptions drive;
  drive.model = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  drive.serial = "SERIAL-42";
  drive.image = patterned_image(3);
  drive.image.resize(3 * 512 + 100);  // a partial fourth sector still counts
  DriveMachine m(drive);
  EXPECT_EQ(ata_command(0, 0, 0, 0, 0, 0xE0, 0xEC), 0);
  hw_delay_ms(1);
  EXPECT_EQ(ata_read_pio(1), 0);

  const auto text = [](int first_word, int words) {
    return std::string(reinterpret_cast<const char*>(sector_buffer) + 2 * first_word, 2 * words);
  };
  EXPECT_EQ(text(27, 20), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");
  EXPECT_EQ(text(10, 10), "SERIAL-42           ");
  // Capacity, words 60 and 61, each high byte first in the buffer: 4 sectors.
  EXPECT_EQ(buffer_bytes(120, 4), (std::vector<uint8_t>{0x00, 0x04, 0x00, 0x00}));
}

}  // namespace
}  // namespace ata_test
