// Who owns a block of ports, from fake copies of /proc/ioports: only a PCI bus window and a PCI
// device's own address (the card, with no driver bound) leave a block to the card.
#include "host/port_owners.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// As a PC with a PIIX IDE function, a serial port, a printer port and the card at 0000:00:04.0
// shows it to root.
const std::string kIoports =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0000-001f : dma1\n"
    "  0060-0060 : keyboard\n"
    "  0080-008f : dma page reg\n"
    "  0170-0177 : 0000:00:01.1\n"
    "    0170-0177 : ata_piix\n"
    "  01e8-01ef : 0000:00:04.0\n"
    "  01f0-01f7 : 0000:00:01.1\n"
    "    01f0-01f7 : ata_piix\n"
    "  0376-0376 : 0000:00:01.1\n"
    "    0376-0376 : ata_piix\n"
    "  0378-037a : parport0\n"
    "  03f8-03ff : serial\n"
    "0cf8-0cff : PCI conf1\n"
    "0d00-ffff : PCI Bus 0000:00\n"
    "  c000-c03f : 0000:00:03.0\n"
    "    c000-c03f : e1000\n"
    "  c040-c04f : 0000:00:04.0\n";

TEST(PortOwners, OnlyAPciBusWindowOrAPciDevicesOwnAddressLeavesABlockFree) {
  struct Case {
    unsigned first;
    const char* problem;
  };
  const Case cases[] = {
      {0x01E8, ""},  // the card's BAR, no driver
      {0xC040, ""},
      {0x0200, ""},  // nothing but the bus window
      {0x01F0, "ports 0x01F0-0x01F7 belong to ata_piix (0x01F0-0x01F7 in fake)"},
      {0x0170, "ports 0x0170-0x0177 belong to ata_piix (0x0170-0x0177 in fake)"},
      {0x0370, "ports 0x0370-0x0377 belong to ata_piix (0x0376-0x0376 in fake)"},
      {0x0378, "ports 0x0378-0x037F belong to parport0 (0x0378-0x037A in fake)"},
      {0x03F8, "ports 0x03F8-0x03FF belong to serial (0x03F8-0x03FF in fake)"},
      {0x0CF8, "ports 0x0CF8-0x0CFF belong to PCI conf1 (0x0CF8-0x0CFF in fake)"},
      {0xC038, "ports 0xC038-0xC03F belong to e1000 (0xC000-0xC03F in fake)"},
      {0x0018, "ports 0x0018-0x001F belong to dma1 (0x0000-0x001F in fake)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::ioports_problem(kIoports, "fake", c.first, c.first + 7), c.problem)
        << std::hex << c.first;
  }
}

TEST(PortOwners, AListWithoutAddressesTellsNothingAndIsNoPermission) {
  // What a process without CAP_SYS_ADMIN reads: every range zeroed.
  const std::string zeroed =
      "0000-0000 : PCI Bus 0000:00\n  0000-0000 : dma1\n    0000-0000 : ata_piix\n";
  const std::string why = "cannot tell who owns ports 0x01F0-0x01F7: fake shows no addresses";
  EXPECT_EQ(host::ioports_problem(zeroed, "fake", 0x01F0, 0x01F7), why);
  EXPECT_EQ(host::ioports_problem("", "fake", 0x01F0, 0x01F7), why);
}

TEST(PortOwners, TheFileIsReadAtEveryQuestionAndAMissingOneIsNoPermission) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qrx-ioports-" + std::to_string(getpid()));
  host::IoportsFile owners(path.string());
  EXPECT_EQ(owners.problem(0x01E8, 0x01EF), "cannot tell who owns ports 0x01E8-0x01EF: " +
                                                path.string() + ": No such file or directory");
  std::ofstream(path) << kIoports;
  EXPECT_EQ(owners.problem(0x01E8, 0x01EF), "");
  std::ofstream(path) << "0000-ffff : PCI Bus 0000:00\n  01e8-01ef : qrx_driver\n";
  EXPECT_EQ(owners.problem(0x01E8, 0x01EF),
            "ports 0x01E8-0x01EF belong to qrx_driver (0x01E8-0x01EF in " + path.string() + ")");
  std::filesystem::remove(path);
}

}  // namespace
