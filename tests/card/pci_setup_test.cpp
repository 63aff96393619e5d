// Finding, reporting and placing the cards on the PCI bus, and the task-file ports.
#include "card/pci_setup.h"

#include <gtest/gtest.h>

#include "card/card_config.h"
#include "card/task_file.h"
#include "tests/card/card_bench.h"

namespace {

using namespace card_test;
using ConfigWrite = sim::QrxCard::ConfigWrite;

// Checks how card_configure finds the cards, moves their BARs, reports the old and new addresses
// on screen and sets task_file_ports.base_port. A test builds a CardBench, may write a local
// configuration, makes the call, and then compares the screen text, the logged config writes, the
// port trace and the delay. The expected write log of a placed card clears a BAR's high word
// before setting its low word, and writes the command word only after both BARs hold their new
// addresses.
std::vector<ConfigWrite> placement(uint16_t bar0, uint16_t bar1) {
  return {{0x12, 0}, {0x10, bar0}, {0x16, 0}, {0x14, bar1}, {0x04, 0x001F}};
}

// Puts the entries under test in front of a fixed identity and offset, so a BAR_0 given here leads
// to a second BAR 0x0206 above it.
std::string config_with(const std::string& entries) {
  return "[VEK_50]\n" + entries +
         "\nVENDOR=8086 DEVICE=0003 OFFSET=0206 PCB_NUM=0003 PCB_REV=0004 PCB_ADR=0200\n";
}

// What pcb_reset_lines writes at `base`: it starts with base+4 <- 0x80 and has 36 writes.
void expect_reset_lines_at(const Trace& trace, uint16_t base) {
  // A fatal assertion leaves only this helper, not the calling test; it also keeps front() and
  // back() from running on an empty trace.
  ASSERT_EQ(trace.size(), 36u);
  EXPECT_EQ(trace.front(), w(base + kLineInit, 0x80));
  EXPECT_EQ(trace.back(), w(base + kDev, kRelease));
}

TEST(CardConfigure, OneCardIsReportedPlacedAndReadBack) {
  CardBench bench;
  card_configure();

  EXPECT_EQ(screen_text(40, 1, 37), "R PCI_BAR:  :   0D001,    0D081 PCB:0");
  // The W line shows what the card reads back, not what was written: 0x01E8 returns as 0x01E9 with
  // the I/O bit set, and 0x03EE loses bit 1 and returns as 0x03ED.
  EXPECT_EQ(screen_text(40, 2, 32), "W PCI_BAR:  :   0 1E9,    0 3ED ");
  EXPECT_EQ(screen_text(40, 10, 30), std::string(30, ' '));
  EXPECT_EQ(bench.card().config_writes(), placement(0x01E8, 0x03EE));
  EXPECT_EQ(bench.card().task_file_base(), 0x01E8);
  EXPECT_EQ(task_file_ports.base_port, 0x01E8);
  // The 10 ms settling before the read-back and pcb_reset_lines' 200 ms; the lines go to the
  // placed card.
  EXPECT_EQ(bench.delay_ms(), 210u);
  expect_reset_lines_at(bench.machine->bus.trace(), 0x01E8);
  EXPECT_EQ(bench.board().control_bytes().size(), 13u);
}

TEST(CardConfigure, FourCardsThreePlacedAllReported) {
  sim::MachineOptions options;
  options.cards = 4;
  CardBench bench(options);
  card_configure();

  // The lines of the last instance reached stay: instance 3, which keeps its BIOS addresses.
  EXPECT_EQ(screen_text(40, 1, 37), "R PCI_BAR:  :   0D301,    0D381 PCB:3");
  EXPECT_EQ(screen_text(40, 2, 32), "W PCI_BAR:  :   0D301,    0D381 ");
  // The second address is the first plus 0x0206, as in 0x01E8 + 0x0206 = 0x03EE and 0x0168 +
  // 0x0206 = 0x036E; card 1 breaks this pattern with a distance of 8.
  EXPECT_EQ(bench.card(0).config_writes(), placement(0x01E8, 0x03EE));
  EXPECT_EQ(bench.card(1).config_writes(), placement(0x0100, 0x0108));
  EXPECT_EQ(bench.card(2).config_writes(), placement(0x0168, 0x036E));
  EXPECT_TRUE(bench.card(3).config_writes().empty());
  EXPECT_EQ(bench.card(2).task_file_base(), 0x0168);
  EXPECT_EQ(bench.card(3).task_file_base(), 0xD300);
  // The trace holds one 36-write sequence in all, so only the first card's board has its lines
  // reset, however many cards are placed.
  expect_reset_lines_at(bench.machine->bus.trace(), 0x01E8);
}

TEST(CardConfigure, TwoCardsLeaveTheThirdPlacementOut) {
  sim::MachineOptions options;
  options.cards = 2;
  CardBench bench(options);
  card_configure();
  EXPECT_EQ(screen_text(40, 1, 37), "R PCI_BAR:  :   0D101,    0D181 PCB:1");
  EXPECT_EQ(screen_text(40, 2, 32), "W PCI_BAR:  :   0 101,    0 109 ");
  EXPECT_EQ(bench.card(1).config_writes(), placement(0x0100, 0x0108));
}

TEST(CardConfigure, NoCardShowsOnlyTheErrorLine) {
  sim::MachineOptions options;
  options.cards = 0;
  CardBench bench(options);
  card_configure();

  EXPECT_EQ(screen_text(40, 10, 26), "Error pci BAR:  Error:86  ");
  EXPECT_EQ(screen_text(40, 1, 40), std::string(40, ' '));
  EXPECT_EQ(screen_text(40, 2, 40), std::string(40, ' '));
  EXPECT_TRUE(bench.machine->bus.trace().empty());
  // Neither the settling time nor the line reset runs without a card, yet the base port below is
  // still set.
  EXPECT_EQ(bench.delay_ms(), 0u);
  EXPECT_EQ(task_file_ports.base_port, 0x01E8);
}

TEST(CardConfigure, OtherVendorIsNoCard) {
  sim::MachineOptions options;
  options.card.vendor_id = 0x10EE;
  CardBench bench(options);
  card_configure();
  EXPECT_EQ(screen_text(40, 10, 25), "Error pci BAR:  Error:86 ");
  EXPECT_TRUE(bench.card().config_writes().empty());
}

TEST(CardConfigure, ConfiguredIdentityFindsTheCard) {
  sim::MachineOptions options;
  options.card.vendor_id = 0x10EE;
  options.card.device_id = 0x0777;
  CardBench bench(options);
  bench.write_local_config(
      "[VEK_50]\nVENDOR=10EE\nDEVICE=0777\nBAR_0=01E8\nOFFSET=0206\nPCB_NUM=0003\nPCB_REV=0004\n"
      "PCB_ADR=0200\n");
  card_configure();
  EXPECT_EQ(bench.card().config_writes(), placement(0x01E8, 0x03EE));
}

TEST(CardConfigure, DisabledCardMakesNoPciCallButSetsTheBase) {
  CardBench bench;
  bench.write_local_config(config_with("QRX_EN=0000 BAR_0=0307"));
  card_configure();

  // The base port drops the low three bits, 0x0307 to 0x0300, while the card itself stays at its
  // BIOS address 0xD000.
  EXPECT_EQ(task_file_ports.base_port, 0x0300);
  EXPECT_TRUE(bench.card().config_writes().empty());
  EXPECT_EQ(bench.card().task_file_base(), 0xD000);
  EXPECT_EQ(screen_text(40, 1, 40), std::string(40, ' '));
  EXPECT_EQ(screen_text(40, 2, 40), std::string(40, ' '));
  EXPECT_TRUE(bench.machine->bus.trace().empty());
}

TEST(CardConfigure, UnalignedBar0IsWrittenAsConfiguredAndTheBaseIsAligned) {
  CardBench bench;
  bench.write_local_config(config_with("BAR_0=01EB"));
  card_configure();

  EXPECT_EQ(task_file_ports.base_port, 0x01E8);
  // The second BAR is computed from the unaligned value: 0x01EB + 0x0206 = 0x03F1. The card
  // ignores the low bits of the first, so it decodes at 0x01E8, the same base the program uses.
  EXPECT_EQ(bench.card().config_writes(), placement(0x01EB, 0x03F1));
  EXPECT_EQ(screen_text(40, 2, 32), "W PCI_BAR:  :   0 1E9,    0 3F1 ");
  expect_reset_lines_at(bench.machine->bus.trace(), 0x01E8);
}

TEST(CardConfigure, BarSumWrapsAtSixteenBits) {
  CardBench bench;
  bench.write_local_config(
      "[VEK_50]VENDOR=8086 DEVICE=0003 BAR_0=FF00 OFFSET=0208 PCB_NUM=0003 PCB_REV=0004 "
      "PCB_ADR=0200");
  card_configure();
  // 0xFF00 + 0x0208 = 0x10108, of which the low 16 bits, 0x0108, are written; the carry does not
  // reach the BAR's high word.
  EXPECT_EQ(bench.card().config_writes(), placement(0xFF00, 0x0108));
}

TEST(CardConfigure, EveryCallStartsAgainFromTheFile) {
  CardBench bench;
  bench.write_local_config(config_with("BAR_0=0300"));
  card_configure();
  EXPECT_EQ(bench.card().task_file_base(), 0x0300);
  std::filesystem::remove(bench.dir.path() / "PCI_CONF.ADR");
  card_configure();
  EXPECT_EQ(screen_text(5, 1, 12), "F Auto ADRES");
  // The R line still shows the first call's placement, 0x0300 and 0x0506 as they read back,
  // because the card keeps its BARs between the calls.
  EXPECT_EQ(screen_text(40, 1, 37), "R PCI_BAR:  :   0 301,    0 505 PCB:0");
  EXPECT_EQ(bench.card().task_file_base(), 0x01E8);
  EXPECT_EQ(task_file_ports.base_port, 0x01E8);
}

TEST(CardSetPorts, TheDefaultPortSet) {
  CardBench bench;
  card_configure();
  // card_configure has to come first: it sets the base port from which the other seven follow at
  // offsets 1 to 7.
  card_set_ports();
  const TaskFilePorts& p = task_file_ports;
  EXPECT_EQ(p.base_port, 0x01E8);
  EXPECT_EQ(p.error_port, 0x01E9);
  EXPECT_EQ(p.sector_count_port, 0x01EA);
  EXPECT_EQ(p.lba_low_port, 0x01EB);
  EXPECT_EQ(p.lba_mid_port, 0x01EC);
  EXPECT_EQ(p.lba_high_port, 0x01ED);
  EXPECT_EQ(p.device_port, 0x01EE);
  EXPECT_EQ(p.status_port, 0x01EF);
}

}  // namespace
