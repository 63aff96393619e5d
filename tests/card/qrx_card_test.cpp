// The simulated QRX card and its controller board, spoken to through the PCI BIOS and the ports
// only, with constants of this test's own.
#include "sim/qrx_card.h"

#include <gtest/gtest.h>

#include "platform/backend.h"
#include "sim/machine.h"

namespace {

// Drives the simulated card the way a host would: configuration words go through machine.pci, and
// task-file bytes through in and out at `base`. That base does not follow BAR0, so a test that
// moves the card must change it too. Time is simulated; a port access costs 1 us and wait_ms adds
// whole milliseconds, which is what the acknowledge, count and load tests measure against. Link
// traffic needs select_with_link before send, and the board's own records then show which bytes
// and frames arrived.
constexpr uint16_t kCfgVendor = 0x00, kCfgDevice = 0x02, kCfgCommand = 0x04, kCfgBar0 = 0x10,
                   kCfgBar0High = 0x12, kCfgBar1 = 0x14;
constexpr uint8_t kSel = 0x10;
constexpr uint16_t kRegCtl = 3, kRegMid = 4, kRegHigh = 5, kRegDev = 6, kRegLink = 7;
constexpr uint8_t kLinkIdle = 0x04, kLinkClock = 0x02, kLinkOn = 0x9F;

struct CardMachine {
  explicit CardMachine(const sim::MachineOptions& options = {}) : machine(options) {}

  // Looks the card up afresh by vendor and device; a failed lookup is recorded as a test failure,
  // but execution goes on with whatever address is in `a`.
  platform::PciAddress at(uint16_t index) {
    platform::PciAddress a;
    EXPECT_EQ(machine.pci.find_device(0x0003, 0x8086, index, &a), 0);
    return a;
  }
  uint16_t config(uint16_t index, uint16_t reg) {
    uint16_t v = 0;
    EXPECT_EQ(machine.pci.read_config_word(at(index), reg, &v), 0);
    return v;
  }
  void set_config(uint16_t index, uint16_t reg, uint16_t value) {
    EXPECT_EQ(machine.pci.write_config_word(at(index), reg, value), 0);
  }
  uint8_t in(uint16_t reg) { return machine.bus.in8(base + reg); }
  void out(uint16_t reg, uint8_t value) { machine.bus.out8(base + reg, value); }
  bool ack() { return (in(kRegCtl)&1) != 0; }
  // Selects the board with its link's lines initialised, as the program's pcb_reset_lines does.
  void select_with_link() {
    // The initialisation comes before the first link bit. Each control frame is enclosed in its
    // own select and release, and the final select leaves the board ready for send.
    out(kRegMid, 0x80);
    const std::vector<std::vector<uint8_t>> frames = {{0x18}, {0x00, 0x06}, {0x09},   {0x1F},
                                                      {0x46}, {0x87},       {kLinkOn}};
    for (const std::vector<uint8_t>& frame : frames) {
      out(kRegDev, kSel);
      for (uint8_t b : frame) out(kRegCtl, b);
      out(kRegDev, 0x00);
      if (frame[0] == 0x87) wait_ms(200);  // the line drivers settle
    }
    out(kRegDev, kSel);
  }
  // Polls the acknowledge until it shows `level`, as a host does; false when it never does.
  bool await_ack(bool level) {
    // The bound of 100 polls, about 100 us of simulated time, keeps a board that never changes its
    // acknowledge from hanging the test.
    for (int k = 0; k < 100; ++k) {
      if (ack() == level) return true;
    }
    return false;
  }
  // One byte over the link, MSB first, each edge awaited.
  void send(uint8_t byte) {
    // The data bit is set up while the clock is low and held through the rising edge. The results
    // of await_ack are dropped on purpose, so a whole byte is clocked out even to a silent or
    // stuck board.
    for (int bit = 7; bit >= 0; --bit) {
      const uint8_t data = (byte >> bit) & 1;
      out(kRegLink, kLinkIdle);
      await_ack(false);
      out(kRegLink, kLinkIdle | data);
      out(kRegLink, kLinkIdle | kLinkClock | data);
      await_ack(true);
    }
  }
  void wait_ms(uint64_t ms) { machine.clock.advance_ns(ms * 1'000'000); }
  uint32_t count_at_ports() {
    // The 28-bit count is spread over four registers: bits 0-3 in the upper half of base+3, then
    // 4-11 in base+6, 12-19 in base+5 and 20-27 in base+4. For 0x0ABCDEF1 these give 1, 0xEF, 0xCD
    // and 0xAB. The reads happen one after another, so the count must be held for the parts to
    // belong together.
    return uint32_t{in(kRegCtl)} >> 4 | uint32_t{in(kRegDev)} << 4 | uint32_t{in(kRegHigh)} << 12 |
           uint32_t{in(kRegMid)} << 20;
  }

  sim::Machine machine;
  uint16_t base = 0xD000;
};

TEST(QrxCardPci, PowerOnValuesAsTheBiosLeftThem) {
  sim::MachineOptions options;
  options.cards = 3;
  CardMachine m(options);
  for (uint16_t k = 0; k < 3; ++k) {
    EXPECT_EQ(m.config(k, kCfgVendor), 0x8086);
    EXPECT_EQ(m.config(k, kCfgDevice), 0x0003);
    EXPECT_EQ(m.config(k, kCfgCommand), 0x0001);
    EXPECT_EQ(m.config(k, kCfgBar0), 0xD001 + 0x100 * k);
    EXPECT_EQ(m.config(k, kCfgBar0High), 0);
    EXPECT_EQ(m.config(k, kCfgBar1), 0xD081 + 0x100 * k);
  }
  platform::PciAddress none;
  // Indexes start at 0, so with three cards index 3 is the first miss; it returns 0x86.
  EXPECT_EQ(m.machine.pci.find_device(0x0003, 0x8086, 3, &none), 0x86);
}

TEST(QrxCardPci, BarsKeepTheirWritableBitsAndShowIoSpace) {
  CardMachine m;
  m.set_config(0, kCfgBar0, 0xFFFF);
  m.set_config(0, kCfgBar1, 0xFFFF);
  m.set_config(0, kCfgBar0High, 0x1234);
  // BAR0 reads bits 1 and 2 as 0, giving an eight-port window, and BAR1 only bit 1, giving four
  // ports. Bit 0 reads 1 in both to mark I/O space, whatever was written.
  EXPECT_EQ(m.config(0, kCfgBar0), 0xFFF9);
  EXPECT_EQ(m.config(0, kCfgBar1), 0xFFFD);
  EXPECT_EQ(m.config(0, kCfgBar0High), 0x1234);
  m.set_config(0, 0x3C, 0x55AA);  // not implemented: reads 0
  EXPECT_EQ(m.config(0, 0x3C), 0);
  uint16_t v = 0;
  // Odd offsets and offsets from 0x40 up are refused with 0x87, unlike 0x3C above, which is
  // accepted and reads 0.
  EXPECT_EQ(m.machine.pci.read_config_word(m.at(0), 0x11, &v), 0x87);
  EXPECT_EQ(m.machine.pci.read_config_word(m.at(0), 0x40, &v), 0x87);
  EXPECT_EQ(m.machine.pci.write_config_word(m.at(0), 0x40, 0), 0x87);
  uint16_t direct = 0;
  EXPECT_FALSE(m.machine.cards[0]->read_config(0x13, &direct));
  EXPECT_FALSE(m.machine.cards[0]->write_config(0x42, 0));
}

TEST(QrxCardPorts, TheTaskFileDecodesWhereBar0PointsWhileIoIsEnabled) {
  sim::MachineOptions options;
  options.cards = 2;
  CardMachine m(options);
  m.base = 0xD100;  // card 1 has no drive: its task file shows the board or floats
  m.out(kRegDev, kSel);
  // Only the low half is compared, because the upper half carries the running count.
  EXPECT_EQ(m.in(kRegCtl)&0x0F, 0x0E);
  // Eight ports above the base is just past the window, so the read floats to 0xFF.
  EXPECT_EQ(m.machine.bus.in8(0xD108), 0xFF);

  m.set_config(1, kCfgBar0, 0x0168);
  EXPECT_EQ(m.machine.bus.in8(0xD103) & 0x0F, 0x0F);  // nothing there any more
  m.base = 0x0168;
  // The board is not selected again after the move: its selection outlasts both the new address
  // and the I/O disable below.
  EXPECT_EQ(m.in(kRegCtl)&0x0F, 0x0E);

  m.set_config(1, kCfgCommand, 0x0000);
  EXPECT_EQ(m.in(kRegCtl), 0xFF);
  m.set_config(1, kCfgCommand, 0x001F);
  EXPECT_EQ(m.in(kRegCtl)&0x0F, 0x0E);
  m.set_config(1, kCfgBar0High, 0x0001);  // above the 16-bit I/O space
  EXPECT_EQ(m.in(kRegCtl), 0xFF);
}

TEST(QrxCardPorts, TheBoardAnswersOnlyWhileTheDeviceRegisterHoldsSelect) {
  CardMachine m;
  m.out(kRegCtl, 0x5A);  // the drive's LBA low
  EXPECT_EQ(m.in(kRegCtl), 0x5A);
  m.out(kRegDev, kSel);
  m.out(kRegCtl, 0x18);  // a control byte: the board's, not the drive's
  EXPECT_EQ(m.in(kRegCtl)&0x0F, 0x0E);
  EXPECT_EQ(m.in(0), 0xFF);
  EXPECT_EQ(m.machine.bus.in16(m.base), 0xFFFF);
  m.out(kRegDev, 0x11);  // anything but exactly 0x10 hands the task file back to the drive,
  EXPECT_EQ(m.in(kRegCtl), 0x00);  // which answers for a device 1 that is not there
  m.out(kRegDev, 0xA0);
  EXPECT_EQ(m.in(kRegCtl), 0x5A);
  m.out(kRegDev, kSel);
  m.out(kRegDev, 0x00);
  EXPECT_EQ(m.in(kRegCtl), 0x5A);
  // The earlier 0x5A is absent, since it was written while the drive held the task file.
  EXPECT_EQ(m.machine.cards[0]->board().control_bytes(), std::vector<uint8_t>{0x18});
}

TEST(QrxCardBoard, TheCountRunsAt125PerMillisecondUnlessHeld) {
  CardMachine m;
  sim::ControllerBoard& board = m.machine.cards[0]->board();
  m.out(kRegDev, kSel);
  m.out(kRegCtl, 0x51);  // clear
  // board.count() reads without a port access and so costs no simulated time, which is why exactly
  // 125 can be expected: one count per 8 us.
  const uint32_t start = board.count();
  m.machine.clock.advance_ns(1'000'000);
  EXPECT_EQ(board.count() - start, 125u);
  m.out(kRegCtl, 0x59);  // hold
  const uint32_t held = board.count();
  m.machine.clock.advance_ns(5'000'000);
  EXPECT_EQ(board.count(), held);
  EXPECT_EQ(m.count_at_ports(), held);
  m.out(kRegCtl, 0x5F);  // run again
  m.machine.clock.advance_ns(2'000'000);
  // At least 250, for two milliseconds at 125 each; the port accesses around the wait may add to
  // it.
  EXPECT_GE(board.count(), held + 250);
  m.out(kRegCtl, 0x51);
  EXPECT_EQ(board.count(), 0u);
}

TEST(QrxCardBoard, TheCountShowsInFourRegistersAndWrapsAt28Bits) {
  CardMachine m;
  m.out(kRegDev, kSel);
  m.out(kRegCtl, 0x51);
  m.out(kRegCtl, 0x59);
  EXPECT_EQ(m.count_at_ports(), 0u);
  m.out(kRegCtl, 0x5F);
  // One count is 8000 ns. The product is about 1.44e12 ns, beyond 32 bits, hence the 64-bit
  // operand.
  m.machine.clock.advance_ns(uint64_t{0x0ABCDEF1} * 8000 - 1000);  // the write above took 1 us
  m.out(kRegCtl, 0x59);
  EXPECT_EQ(m.count_at_ports(), 0x0ABCDEF1u);
  m.out(kRegCtl, 0x5F);
  // Adds just the counts left up to 2^28, so the total lands on the wrap and shows 0.
  m.machine.clock.advance_ns(uint64_t{0x10000000 - 0x0ABCDEF1} * 8000 - 1000);
  m.out(kRegCtl, 0x59);
  EXPECT_EQ(m.count_at_ports(), 0u);
}

TEST(QrxCardBoard, StuckTimerShowsItsCountWhateverTheControlBytes) {
  sim::MachineOptions options;
  options.board.timer_stuck = true;
  options.board.stuck_count = 0x0123456;
  CardMachine m(options);
  m.out(kRegDev, kSel);
  m.out(kRegCtl, 0x51);
  m.out(kRegCtl, 0x5F);
  m.machine.clock.advance_ns(10'000'000);
  EXPECT_EQ(m.count_at_ports(), 0x0123456u);
}

TEST(QrxCardBoard, TheAcknowledgeFollowsTheClockAMomentLaterAndBytesCompleteAfterEightEdges) {
  CardMachine m;
  const sim::ControllerBoard& board = m.machine.cards[0]->board();
  m.select_with_link();
  EXPECT_FALSE(m.ack());
  // Changing the data bit with the clock low is no edge, so the acknowledge stays low.
  m.out(kRegLink, kLinkIdle | 1);
  EXPECT_FALSE(m.ack());
  m.out(kRegLink, kLinkIdle | kLinkClock | 1);
  EXPECT_FALSE(m.ack());                    // 1 us after the edge: not yet seen
  EXPECT_TRUE(m.ack());                     // 2 us after it
  m.out(kRegLink, kLinkIdle | kLinkClock);  // still high: no new bit
  m.out(kRegLink, kLinkIdle);
  EXPECT_TRUE(m.ack());
  EXPECT_FALSE(m.ack());
  // Six more bits make seven; a new selection throws the unfinished byte away.
  for (int k = 0; k < 6; ++k) {
    m.out(kRegLink, kLinkIdle);
    m.await_ack(false);
    m.out(kRegLink, kLinkIdle | kLinkClock);
    m.await_ack(true);
  }
  m.out(kRegDev, 0x00);
  m.out(kRegDev, kSel);
  EXPECT_TRUE(board.frames().empty());
  // Had the seven earlier bits been kept, the first bit of 0x21 would have completed a wrong byte.
  m.send(0x21);
  m.wait_ms(1);
  m.send(0x10);
  m.out(kRegDev, kSel);  // selecting again while selected keeps the frame
  m.send(0x33);
  m.out(kRegDev, 0x00);
  m.out(kRegDev, kSel);
  m.send(0x44);
  // The release ends the first frame, so 0x44 opens a second one, which is listed although the
  // board is still selected.
  EXPECT_EQ(board.frames(), (std::vector<std::vector<uint8_t>>{{0x21, 0x10, 0x33}, {0x44}}));
  EXPECT_EQ(board.received_bytes(), (std::vector<uint8_t>{0x21, 0x10, 0x33, 0x44}));
}

TEST(QrxCardBoard, SilentAndStuckAcknowledge) {
  sim::MachineOptions silent;
  silent.board.silent = true;
  CardMachine s(silent);
  s.select_with_link();
  // The acknowledge stays 0, so every wait for 1 uses up its 100 polls and the byte still ends.
  s.send(0x21);
  EXPECT_FALSE(s.ack());
  EXPECT_EQ(s.in(kRegLink), 0x00);
  EXPECT_TRUE(s.machine.cards[0]->board().frames().empty());

  sim::MachineOptions stuck;
  stuck.board.ack_stuck = true;
  CardMachine t(stuck);
  t.select_with_link();
  t.out(kRegLink, kLinkIdle);
  EXPECT_TRUE(t.ack());
  t.send(0x21);
  // The board takes a bit at the rising clock edge whatever its acknowledge shows, so the byte
  // arrives intact.
  EXPECT_EQ(t.machine.cards[0]->board().received_bytes(), std::vector<uint8_t>{0x21});
}

TEST(QrxCardBoard, RepliesToACommandFrameOnceItHasDecodedEachByte) {
  sim::MachineOptions options;
  options.board.power_on_reply = 0x3E;
  options.board.command_reply = 0xC7;
  options.board.command_status = 0x5B;
  CardMachine m(options);
  m.select_with_link();
  EXPECT_EQ(m.in(kRegLink), 0x3E);
  m.send(0x21);
  m.wait_ms(1);
  EXPECT_EQ(m.in(kRegLink), 0xC7);
  // Reading does not consume the reply; the same value stays until the board has decoded the next
  // byte.
  EXPECT_EQ(m.in(kRegLink), 0xC7);
  m.send(0x10);
  m.wait_ms(1);
  EXPECT_EQ(m.in(kRegLink), 0x5B);
  EXPECT_EQ(m.machine.cards[0]->board().monitor().count(), 0u);
}

TEST(QrxCardBoard, ALoadReportsBusyInTimeThenDoneThenItsStatus) {
  sim::MachineOptions options;
  options.board.number = 0x07;
  options.board.revision = 0x02;
  options.board.image_address = 0x1234;
  options.board.load_ms = 300;
  options.board.load_status = 0x53;
  CardMachine m(options);
  const sim::ControllerBoard& board = m.machine.cards[0]->board();
  m.select_with_link();
  for (uint8_t b : {0x99, 0x07, 0x02, 0x24, 0x68}) m.send(b);
  ASSERT_EQ(board.loads().size(), 1u);
  EXPECT_EQ(board.loads()[0].number, 0x07);
  EXPECT_EQ(board.loads()[0].revision, 0x02);
  // The address travels high byte first, 0x24 then 0x68, and the load records what was sent rather
  // than the 0x1234 set in the options.
  EXPECT_EQ(board.loads()[0].address, 0x2468);
  std::vector<uint8_t> replies;
  m.wait_ms(10);
  replies.push_back(m.in(kRegLink));  // loading
  m.wait_ms(289);
  // 10 + 289 = 299 ms since the last byte, one short of load_ms; the next wait reaches 300.
  replies.push_back(m.in(kRegLink));  // still loading, just
  m.wait_ms(1);
  replies.push_back(m.in(kRegLink));  // in: the image is checked, 300 + 890 ms
  m.wait_ms(1190);
  // The status is ready by now, but this read still returns the old value, and only the following
  // one shows 0x53.
  replies.push_back(m.in(kRegLink));  // the 0xFF still in the latch
  replies.push_back(m.in(kRegLink));
  replies.push_back(m.in(kRegLink));
  EXPECT_EQ(replies, (std::vector<uint8_t>{0xD9, 0xD9, 0xFF, 0xFF, 0x53, 0x53}));
  EXPECT_EQ(board.monitor().count(), 0u);
}

}  // namespace
