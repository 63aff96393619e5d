// qrxlog --check-config: the program's own reader on a table of configurations, with the kernel's
// list of port owners as a written text (or a file that cannot be read).
#include "app/config_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card/card_config.h"
#include "host/port_owners.h"
#include "tests/support/test_backend.h"

namespace {

// A PC's list with nothing over the card's usual places.
const std::string kFreeList =
    "0000-0cf7 : PCI Bus 0000:00\n  0000-001f : dma1\n  0020-0021 : pic1\n  01f0-01f7 : ata_piix\n"
    "  03f8-03ff : serial\n0cf8-0cff : PCI conf1\n";

std::string config(const std::string& entries) {
  return "[VEK_50]\r\n" + entries;
}
const std::string kDefaultEntries =
    "QRX_EN=0001\r\nVENDOR=8086\r\nDEVICE=0003\r\nBAR_0=01E8\r\nOFFSET=0206\r\nPCB_NUM=0003\r\n"
    "PCB_REV=0004\r\nPCB_ADR=0200\r\n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

struct Case {
  const char* name;
  std::string file;     // PCI_CONF.ADR in the current directory; empty: none
  std::string ioports;  // the list; empty: a list that cannot be read
  int findings;
  std::vector<std::string> lines;  // each must stand in the report as a whole line
  // What stands in the way of programming each card's function; none when absent.
  std::vector<std::string> function_problems = {};
};

ConfigReport report_for(const Case& c) {
  test_support::ScratchDir dir;
  if (!c.file.empty()) dir.write("PCI_CONF.ADR", c.file);
  test_support::BareMachine machine;
  machine.install();
  cfg_load();
  const std::string list = c.ioports;
  host::IoportsFile unreadable(dir.path() / "no-such-list");
  return config_report(
      [&](unsigned first, unsigned last) {
        return list.empty() ? unreadable.problem(first, last)
                            : host::ioports_problem(list, "/proc/ioports", first, last);
      },
      [&](uint16_t instance) {
        return instance < c.function_problems.size() ? c.function_problems[instance]
                                                     : std::string();
      });
}

TEST(CheckConfig, ShowsHowTheFileIsReadWhatItPlacesAndWhereToLook) {
  const std::string lower_case = replaced(kDefaultEntries, "BAR_0=01E8", "BAR_0=01e8");
  const std::string bar1_on_serial = replaced(kDefaultEntries, "OFFSET=0206", "OFFSET=0210");
  const Case cases[] = {
      {"defaults, clean",
       config(kDefaultEntries),
       kFreeList,
       0,
       {"QRX_EN   0001          0x0001", "BAR_0    01E8          0x01E8",
        "The file's values are used.", "Warnings: none",
        "  0x01E8-0x01EF  BAR0 of card 1 (BAR_0): the task file: free",
        "  0x03EC-0x03EF  BAR1 of card 1 (BAR_0 + OFFSET): free",
        "  card 1: no driver owns it, if it is there",
        "  card 3: no driver owns it, if it is there", "Result: clean"}},
      // The IDs of the PC's own network card: the run would program it under its driver.
      {"a function that a driver owns",
       config(replaced(kDefaultEntries, "DEVICE=0003", "DEVICE=100E")),
       kFreeList,
       2,
       {"PCI functions programmed:",
        "  card 1: PCI function 00:03.0 (8086:100E) belongs to the driver e1000",
        "  card 2: no driver owns it, if it is there",
        "  card 3: cannot tell whether a driver owns PCI function 00:05.0 (8086:100E)",
        "Result: 2 findings"},
       {"PCI function 00:03.0 (8086:100E) belongs to the driver e1000", "",
        "cannot tell whether a driver owns PCI function 00:05.0 (8086:100E)"}},
      {"no file",
       "",
       kFreeList,
       0,
       {"Warnings: none", "  0x01E8-0x01EF  BAR0 of card 1 (BAR_0): the task file: free"}},
      // The digit rule reads 'e' as 46: the task file moves to 0x03E8, a serial port's block.
      {"a lower-case digit",
       config(lower_case),
       kFreeList + "03e8-03ef : serial\n",
       2,
       {"BAR_0    01e8          0x03E8",
        "  BAR_0=01e8: only 0-9 and upper-case A-F are hexadecimal digits here; the program reads "
        "'e' as 46, so BAR_0 is 0x03E8",
        "  0x03E8-0x03EF  BAR0 of card 1 (BAR_0): the task file: ports 0x03E8-0x03EF belong to "
        "serial (0x03E8-0x03EF in /proc/ioports)",
        "Result: 2 findings"}},
      {"BAR1 over an owned range",
       config(bar1_on_serial),
       kFreeList,
       1,
       {"  0x03F8-0x03FB  BAR1 of card 1 (BAR_0 + OFFSET): ports 0x03F8-0x03FB belong to serial "
        "(0x03F8-0x03FF in /proc/ioports)",
        "Result: 1 finding"}},
      {"the second card's placement",
       config(kDefaultEntries),
       kFreeList + "0100-0107 : parport9\n",
       1,
       {"  0x0100-0x0107  BAR0 of card 2, if there is one: ports 0x0100-0x0107 belong to parport9 "
        "(0x0100-0x0107 in /proc/ioports)"}},
      // Every block is one whose owner cannot be told.
      {"an unreadable /proc/ioports",
       config(kDefaultEntries),
       "",
       6,
       {"Warnings: none", "Result: 6 findings"}},
      // The card off: only the task file is placed, and no load value matters.
      {"the card off",
       config(replaced(kDefaultEntries, "QRX_EN=0001", "QRX_EN=0000")),
       kFreeList,
       0,
       {"  0x01E8-0x01EF  BAR0 of card 1 (BAR_0): the task file: free",
        "PCI functions programmed: none (QRX_EN is not 0001)", "Result: clean"},
       {"no function is programmed with the card off, so this is never asked"}},
      {"values outside what the card takes",
       config(replaced(replaced(replaced(kDefaultEntries, "PCB_NUM=0003", "PCB_NUM=0103"),
                                "PCB_ADR=0200", "PCB_ADR=8200"),
                       "OFFSET=0206", "OFFSET=FE20")),
       kFreeList,
       5,
       {"  BAR_0 + OFFSET = 0x10008 is taken in 16 bits: BAR1 gets 0x0008",
        "  BAR_0 + OFFSET: BAR1 at 0x0008-0x000B lies among the PC board's own ports (below "
        "0x0100)",
        "  PCB_NUM=0x0103: only its low byte is sent to the board, 0x0003",
        "  PCB_ADR=0x8200: bit 15 is not sent; the board gets 0x0200",
        "  0x0008-0x000B  BAR1 of card 1 (BAR_0 + OFFSET): ports 0x0008-0x000B belong to dma1 "
        "(0x0000-0x001F in /proc/ioports)"}},
      // A missing key sets every default; a value FFFF counts as missing.
      {"a missing key and a value FFFF",
       config(replaced(replaced(kDefaultEntries, "DEVICE=0003\r\n", ""), "PCB_REV=0004",
                       "PCB_REV=FFFF")),
       kFreeList,
       2,
       {"DEVICE   (missing)     0x0003 (the default)",
        "A key is missing: every value is the default (E Auto ADRES).",
        "  DEVICE is missing: every value is the default (E Auto ADRES)",
        "  PCB_REV=FFFF counts as missing (FFFF is the reader's 'not found')"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ConfigReport report = report_for(c);
    EXPECT_EQ(report.findings, c.findings) << report.text;
    for (const std::string& line : c.lines) {
      EXPECT_NE(("\n" + report.text).find("\n" + line + "\n"), std::string::npos)
          << "missing: " << line << "\nin:\n"
          << report.text;
    }
  }
}

}  // namespace
