// Command issue and the busy wait, through the simulated card and drive.
#include "ata/ata_command.h"
#include "ata/ata_task_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/services.h"
#include "tests/support/drive_machine.h"

namespace ata_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

sim::DriveOptions quick_drive() {
  sim::DriveOptions drive;
  drive.timing = sim::DriveTiming::instant();
  drive.capacity_sectors = 1 << 20;  // no image: every sector reads as zeros
  return drive;
}

TEST(AtaCommand, RecordReadWritesTheSevenRegistersInOrderAndReturnsZeroOnDrq) {
  DriveMachine m(quick_drive());
  const uint16_t i = 300;
  const uint16_t lba = i + 2;
  EXPECT_EQ(ata_command(0x01, 1, static_cast<uint8_t>(lba), static_cast<uint8_t>(lba >> 8), 0x00,
                        0xE0, 0x20),
            0);

  EXPECT_THAT(
      m.drive_accesses(),
      ElementsAre(Read(reg::kStatus, 0x50),  // not busy: one poll
                  Read(reg::kStatus, 0x50), Read(reg::kStatus, 0x50),
                  Read(reg::kStatus, 0x50),  // ready check
                  Write(reg::kFeatures, 0x01), Write(reg::kSectorCount, 0x01),
                  Write(reg::kLbaLow, 0x2E), Write(reg::kLbaMid, 0x01), Write(reg::kLbaHigh, 0x00),
                  Write(reg::kDevice, 0xE0), Write(reg::kCommand, 0x20),
                  // one timer unit (board frames, left out), then the same again
                  Read(reg::kStatus, 0x58), Read(reg::kStatus, 0x58), Read(reg::kStatus, 0x58),
                  Read(reg::kStatus, 0x58),
                  // DRQ set: done, without reading the error register
                  Read(reg::kStatus, 0x58)));
  EXPECT_GT(m.board_selects(), 0);  // the timer unit after the command
  ASSERT_EQ(m.machine.drive.record().commands.size(), 1u);
  const sim::CommandRecord& c = m.machine.drive.record().commands[0];
  EXPECT_EQ(c.features, 0x01);
  EXPECT_EQ(c.sector_count, 1);
  EXPECT_EQ(c.lba_low, 0x2E);
  EXPECT_EQ(c.lba_mid, 0x01);
  EXPECT_EQ(c.lba_high, 0x00);
  EXPECT_EQ(c.device, 0xE0);
  EXPECT_EQ(c.command, 0x20);
}

TEST(AtaCommand, CommandWithoutDataEndsThroughTheErrorCheck) {
  DriveMachine m(quick_drive());
  EXPECT_EQ(ata_command(0x00, 9, 0, 0, 0, 0x00, 0x10), 0);
  const std::vector<DriveAccess> seen = m.drive_accesses();
  ASSERT_EQ(seen.size(), 17u);
  // After the second ready check: the DRQ test, then the error check's single read (0x50).
  EXPECT_THAT(std::vector<DriveAccess>(seen.end() - 2, seen.end()),
              ElementsAre(Read(reg::kStatus, 0x50), Read(reg::kStatus, 0x50)));
  EXPECT_EQ(platform::screen().row_text(12), std::string(80, ' '));
}

// A RECALIBRATE that takes 10 ms: busy at the polls after one and two timer units (some 4 ms
// each on the card), clear at the third.
sim::DriveOptions ten_ms_recalibrate() {
  sim::DriveOptions drive = quick_drive();
  drive.timing.recalibrate_us = 10'000;
  return drive;
}

TEST(AtaCommand, WaitsOneTimerUnitAndDummyReadsPerBusyPoll) {
  sim::DriveOptions drive = ten_ms_recalibrate();
  DriveMachine m(drive);
  EXPECT_EQ(ata_command(0x00, 9, 0, 0, 0, 0x00, 0x10), 0);

  const std::vector<uint16_t> regs = m.drive_registers();
  // Up to the command: 4 status reads and 7 writes; then poll (busy), dummy read, poll (busy),
  // dummy read, poll (clear), ready check, DRQ test, error check.
  const std::vector<uint16_t> after(regs.begin() + 11, regs.end());
  EXPECT_THAT(after, ElementsAreArray<uint16_t>({7, 1, 7, 6, 7, 1, 7, 6, 7, 7, 7, 7, 7, 7}));
  // One timer unit after the command and one after each busy poll; each unit is at least 1 ms.
  EXPECT_GE(m.machine.clock.now_ns(), 10'000'000u);
}

TEST(AtaWaitNotBusy, IdleDriveIsPolledOnceWithoutWaiting) {
  DriveMachine m;
  const uint64_t start = m.machine.clock.now_ns();
  ata_wait_not_busy();
  EXPECT_THAT(m.drive_accesses(), ElementsAre(Read(reg::kStatus, 0x50)));
  EXPECT_EQ(m.machine.bus.trace().size(), 1u);  // no timer frames either
  EXPECT_LT(m.machine.clock.now_ns() - start, 10'000u);
}

TEST(AtaDummyRead, ReadsErrorStatusDeviceInThatOrder) {
  DriveMachine m;
  ata_dummy_read();
  EXPECT_THAT(m.drive_registers(), ElementsAre(reg::kError, reg::kStatus, reg::kDevice));
}

TEST(AtaCommand, DriveThatStaysBusyGivesCode15AfterTwentyThousandPollsAndWritesNothing) {
  sim::DriveOptions drive;
  drive.faults.stays_busy = true;
  WatchingKeyboard keys({'x', kEsc});
  // Some twenty million accesses: counted by the drive and the board, not traced.
  DriveMachine m(drive, &keys, /*trace=*/false);
  const size_t control_bytes_before = m.machine.cards[0]->board().control_bytes().size();
  EXPECT_EQ(ata_command(0x00, 1, 2, 0, 0, 0xE0, 0x20), 15);

  // 20000 polls, each followed by a dummy read; then the ready check's one read and its own
  // dummy read.
  EXPECT_EQ(m.status_reads(), 20000u * 2 + 2);
  // Each poll waited one timer unit of 1 ms, each made of whole timer frames.
  EXPECT_GE(m.machine.clock.now_ns(), 20'000'000'000u);
  EXPECT_GT(m.machine.cards[0]->board().control_bytes().size() - control_bytes_before, 20000u);
  // No command reached the drive, and no register write was even tried.
  EXPECT_TRUE(m.machine.drive.record().commands.empty());
  EXPECT_EQ(m.writes_ignored(), 0u);
  // The operator saw the message until <ESC>.
  ASSERT_EQ(keys.seen().size(), 2u);
  EXPECT_EQ(keys.seen()[1][1].substr(1, 37), "              Drive Buisy            ");
  EXPECT_EQ(keys.remaining(), 0u);
}

TEST(AtaCommand, DriveNotReadyBeforeTheCommandGetsNoRegisterWritten) {
  struct Case {
    void (*set)(sim::DriveFaults&);
    uint16_t code;
  };
  const Case cases[] = {
      {[](sim::DriveFaults& f) { f.never_ready = true; }, 16},
      {[](sim::DriveFaults& f) { f.seek_incomplete = true; }, 10},
  };
  for (const Case& c : cases) {
    sim::DriveOptions drive = quick_drive();
    c.set(drive.faults);
    DriveMachine m(drive);
    m.machine.keys.push(kEsc);
    EXPECT_EQ(ata_command(0x00, 1, 2, 0, 0, 0xE0, 0x20), c.code);
    for (const DriveAccess& a : m.drive_accesses()) EXPECT_FALSE(a.write) << c.code;
    EXPECT_TRUE(m.machine.drive.record().commands.empty()) << c.code;
    EXPECT_EQ(m.machine.keys.remaining(), 0u) << c.code;
  }
}

TEST(AtaWaitNotBusy, BusyPollIsStatusThenTimerThenDummyRead) {
  DriveMachine m(ten_ms_recalibrate());
  m.raw_command(0x10);
  m.machine.bus.clear_trace();
  ata_wait_not_busy();
  // Busy for 10 ms: poll, dummy read, and so on after each timer unit, until the fourth poll
  // finds the drive clear.
  EXPECT_THAT(m.drive_registers(),
              ElementsAreArray<uint16_t>({7, 1, 7, 6, 7, 1, 7, 6, 7, 1, 7, 6, 7}));
  const std::vector<sim::PortAccess>& trace = m.machine.bus.trace();
  // Between the first poll and its dummy read: the timer frames, nothing else.
  EXPECT_EQ(trace[1].port, m.base() + reg::kDevice);
  EXPECT_EQ(trace[1].value, 0x10);
}

}  // namespace
}  // namespace ata_test
