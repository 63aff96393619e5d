// The simulated QRX card and its controller board, spoken to through the PCI BIOS and the ports
// only, with constants of this test's own.
#include "sim/board/qrx_card.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "sim/machine.h"

namespace {

constexpr uint16_t kCfgVendor = 0x00, kCfgDevice = 0x02, kCfgCommand = 0x04, kCfgBar0 = 0x10,
                   kCfgBar0High = 0x12, kCfgBar1 = 0x14;
constexpr uint8_t kSel = 0x10;
constexpr uint16_t kRegCtl = 3, kRegMid = 4, kRegHigh = 5, kRegDev = 6;

struct CardMachine {
  explicit CardMachine(const sim::MachineOptions& options = {}) : machine(options) {}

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
  uint32_t count_at_ports() {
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
  EXPECT_EQ(m.machine.pci.find_device(0x0003, 0x8086, 3, &none), 0x86);
}

TEST(QrxCardPci, BarsKeepTheirWritableBitsAndShowIoSpace) {
  CardMachine m;
  m.set_config(0, kCfgBar0, 0xFFFF);
  m.set_config(0, kCfgBar1, 0xFFFF);
  m.set_config(0, kCfgBar0High, 0x1234);
  EXPECT_EQ(m.config(0, kCfgBar0), 0xFFF9);
  EXPECT_EQ(m.config(0, kCfgBar1), 0xFFFD);
  EXPECT_EQ(m.config(0, kCfgBar0High), 0x1234);
  m.set_config(0, 0x3C, 0x55AA);  // not implemented: reads 0
  EXPECT_EQ(m.config(0, 0x3C), 0);
  uint16_t v = 0;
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
  EXPECT_EQ(m.in(kRegCtl)&0x0F, 0x0E);
  EXPECT_EQ(m.machine.bus.in8(0xD108), 0xFF);

  m.set_config(1, kCfgBar0, 0x0168);
  EXPECT_EQ(m.machine.bus.in8(0xD103) & 0x0F, 0x0F);  // nothing there any more
  m.base = 0x0168;
  EXPECT_EQ(m.in(kRegCtl)&0x0F, 0x0E);

  m.set_config(1, kCfgCommand, 0x0000);
  EXPECT_EQ(m.in(kRegCtl), 0xFF);
  m.set_config(1, kCfgCommand, 0x001F);
  EXPECT_EQ(m.in(kRegCtl)&0x0F, 0x0E);
  m.set_config(1, kCfgBar0High, 0x0001);  // above the 16-bit I/O space
  EXPECT_EQ(m.in(kRegCtl), 0xFF);
}

// Of the command register the card has only the I/O space bit; the rest read 0 (PCI: the bits of
// what a function does not do are hardwired to 0).
TEST(QrxCardPci, TheCommandRegisterKeepsOnlyTheIoSpaceBit) {
  CardMachine m;
  for (const auto& [written, read] :
       {std::pair<uint16_t, uint16_t>{0x001F, 0x0001}, {0xFFFE, 0x0000}, {0x0001, 0x0001}}) {
    m.set_config(0, kCfgCommand, written);
    EXPECT_EQ(m.config(0, kCfgCommand), read) << written;
  }
}

// A BIOS that leaves the card to a Plug and Play operating system leaves it as PCI's reset does:
// BARs 0, I/O decoding off. Placed but not enabled, it does not answer, and each access to a port
// that its BARs hold is recorded; with the I/O space bit set it answers there.
TEST(QrxCardPci, AnUnassignedCardAnswersOnlyOnceItsIoSpaceIsEnabled) {
  sim::MachineOptions options;
  options.card.bios_assigned = false;
  CardMachine m(options);
  EXPECT_EQ(m.config(0, kCfgCommand), 0x0000);
  EXPECT_EQ(m.config(0, kCfgBar0), 0x0001);
  EXPECT_EQ(m.config(0, kCfgBar1), 0x0001);
  EXPECT_EQ(m.in(kRegCtl), 0xFF);
  EXPECT_EQ(m.machine.violation_count(), 0u) << "a BAR of 0 holds no port";

  m.set_config(0, kCfgBar0, 0x01E8);
  m.set_config(0, kCfgBar1, 0x03EE);
  m.base = 0x01E8;
  m.out(kRegCtl, 0x5A);
  EXPECT_EQ(m.in(kRegCtl), 0xFF);
  EXPECT_EQ(m.machine.bus.in8(0x03EE), 0xFF);  // in BAR1's block, 0x03EC to 0x03EF
  const std::vector<sim::Violation> refused = m.machine.violations();
  ASSERT_EQ(refused.size(), 3u);
  for (const sim::Violation& v : refused) {
    EXPECT_EQ(v.device, "card");
    EXPECT_EQ(v.rule, "io-while-io-space-disabled");
  }
  EXPECT_NE(refused[0].details.find("0x01EB"), std::string::npos) << refused[0].details;

  m.set_config(0, kCfgCommand, 0x0001);
  m.out(kRegCtl, 0x5A);
  EXPECT_EQ(m.in(kRegCtl), 0x5A);  // the drive's LBA low
  EXPECT_EQ(m.machine.violation_count(), 3u);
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
  EXPECT_EQ(m.machine.cards[0]->board().control_bytes(), std::vector<uint8_t>{0x18});
}

TEST(QrxCardBoard, TheCountRunsAt125PerMillisecondUnlessHeld) {
  CardMachine m;
  sim::ControllerBoard& board = m.machine.cards[0]->board();
  m.out(kRegDev, kSel);
  m.out(kRegCtl, 0x51);  // clear: the count stays at zero until 0x57
  m.machine.clock.advance_ns(1'000'000);
  EXPECT_EQ(board.count(), 0u);
  m.out(kRegCtl, 0x57);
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
  EXPECT_GE(board.count(), held + 250);
  m.out(kRegCtl, 0x51);
  EXPECT_EQ(board.count(), 0u);
}

TEST(QrxCardBoard, TheCountShowsInFourRegistersAndWrapsAt28Bits) {
  CardMachine m;
  m.out(kRegDev, kSel);
  m.out(kRegCtl, 0x51);
  m.out(kRegCtl, 0x57);
  m.out(kRegCtl, 0x59);
  EXPECT_EQ(m.count_at_ports(), 0u);
  m.out(kRegCtl, 0x5F);
  m.machine.clock.advance_ns(uint64_t{0x0ABCDEF1} * 8000 - 1000);  // the write above took 1 us
  m.out(kRegCtl, 0x59);
  EXPECT_EQ(m.count_at_ports(), 0x0ABCDEF1u);
  m.out(kRegCtl, 0x5F);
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

}  // namespace
