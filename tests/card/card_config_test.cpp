// The configuration file: where it is found, how entries are matched, and when the defaults win.
#include "card/card_config.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "tests/card/card_bench.h"

namespace {

using card_test::CardBench;
using card_test::screen_text;

// Turns all eight fields into one line of text, so that a failed comparison prints both
// configurations in hex.
std::string describe(const CardConfig& c) {
  char text[128];
  std::snprintf(text, sizeof text,
                "EN=%04X VEN=%04X DEV=%04X BAR0=%04X OFS=%04X NUM=%04X REV=%04X ADR=%04X",
                c.card_enable, c.vendor_id, c.device_id, c.bar0_value, c.bar1_offset, c.pcb_num,
                c.pcb_rev, c.pcb_adr);
  return text;
}

// The values stand in the order that describe() prints them: enable, vendor, device, BAR 0,
// offset, board number, revision, load address.
constexpr CardConfig kDefaults{0x0001, 0x8086, 0x0003, 0x01E8, 0x0206, 0x0003, 0x0004, 0x0200};
// The values of kFull, all different from the defaults.
constexpr CardConfig kFromFile{0x0001, 0x1234, 0x5678, 0x0300, 0x0010, 0x0007, 0x0002, 0x0400};
// The seven entries without the header and QRX_EN, so that cases can leave out or replace either
// of those.
const std::string kFullBody =
    "VENDOR=1234\r\nDEVICE=5678\r\nBAR_0=0300\r\nOFFSET=0010\r\nPCB_NUM=0007\r\nPCB_REV=0002\r\n"
    "PCB_ADR=0400\r\n";
const std::string kFull = "[VEK_50]\r\nQRX_EN=0001\r\n" + kFullBody;

// Takes the configuration by value and returns the changed copy, so the constants used as a
// starting point stay as they are.
CardConfig with(CardConfig c, uint16_t CardConfig::*field, uint16_t value) {
  c.*field = value;
  return c;
}

// Changes the first occurrence only. The text must contain it: otherwise find() gives npos and
// replace() throws std::out_of_range.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// One arrangement of the two files and its outcome. An absent optional means that the file does
// not exist, which is different from an empty string, a file that exists and is empty.
struct SourceCase {
  const char* name;
  std::optional<std::string> local;  // PCI_CONF.ADR in the current directory
  std::optional<std::string> root;   // C:\PCI_CONF.ADR
  const char* source_message;        // at (5,1), 12 columns
  bool incomplete;                   // "E Auto ADRES" at (40,10)
  CardConfig expected;
};
void PrintTo(const SourceCase& c, std::ostream* out) {
  *out << c.name;
}

class CfgLoad : public testing::TestWithParam<SourceCase> {};

// Loads the configuration over leftover values and checks the result together with the two
// messages. The source message tells which file was taken, and the one at (40,10) whether it was
// complete.
TEST_P(CfgLoad, SetsTheValuesAndShowsTheirSource) {
  const SourceCase& c = GetParam();
  CardBench bench;
  if (c.local) bench.write_local_config(*c.local);
  if (c.root) bench.write_root_config(*c.root);
  // The leftovers match neither the defaults nor the file's values, since 0x7777 occurs in
  // neither, so a load that left the old contents in place would be noticed.
  card_config = with(kFromFile, &CardConfig::pcb_adr, 0x7777);  // left over from a former call

  cfg_load();

  EXPECT_EQ(describe(card_config), describe(c.expected));
  EXPECT_EQ(screen_text(5, 1, 12), c.source_message);
  EXPECT_EQ(screen_text(40, 10, 12), c.incomplete ? "E Auto ADRES" : std::string(12, ' '));
  // Loading the configuration must not touch the card: no port is read or written.
  EXPECT_TRUE(bench.machine->bus.trace().empty());
}

// A file of exactly 2048 bytes whose last entry is cut by the end of the window.
std::string cut_at_window_end() {
  std::string text = "[VEK_50]" + replaced(kFullBody, "PCB_ADR=0400\r\n", "");
  // Leaves exactly ten bytes of the window for the cut entry, which is ten characters long.
  text += std::string(kCfgWindowBytes - text.size() - 10, ' ');
  return text + "PCB_ADR=02";  // the last two digits fall outside the window
}

// Places the second text at offset kCfgWindowBytes, the first byte that is no longer read. The
// first text must not be longer than the window, or the padding length would wrap.
std::string padded_to_window(const std::string& before, const std::string& after) {
  return before + std::string(kCfgWindowBytes - before.size(), ' ') + after;
}

// One missing key discards the whole file: all eight values become the defaults, the enable flag
// included. FFFF counts as missing, except for QRX_EN, where it means enabled. Digits are not
// checked but added up modulo 65536: "ffff" is 47 four times, 47 * 4369 = 205343, which leaves
// 0x221F; "1E8" and a carriage return is 4096 + 3584 + 128 - 42 = 7766, or 0x1E56. The entry cut
// by the window gives 512 - 880 - 55 = -423, or 0xFE59.
const SourceCase kSourceCases[] = {
    {"NoFileAnywhere", std::nullopt, std::nullopt, "F Auto ADRES", false, kDefaults},
    {"BothFilesTheLocalOneWins", kFull, replaced(kFull, "VENDOR=1234", "VENDOR=4321"),
     "Catalog Load", false, kFromFile},
    {"OnlyTheRootFile", std::nullopt, kFull, "C: Load     ", false, kFromFile},
    {"EmptyFile", "", std::nullopt, "Catalog Load", true, kDefaults},
    {"DisabledWithAllKeys", replaced(kFull, "QRX_EN=0001", "QRX_EN=0000"), std::nullopt,
     "Catalog Load", false, with(kFromFile, &CardConfig::card_enable, 0)},
    {"DisabledButDeviceMissing",
     replaced(replaced(kFull, "QRX_EN=0001", "QRX_EN=0000"), "DEVICE=5678", ""), std::nullopt,
     "Catalog Load", true, kDefaults},
    {"NoEnableKeyMeansEnabled", "[VEK_50]\n" + kFullBody, std::nullopt, "Catalog Load", false,
     kFromFile},
    {"EnableFFFFMeansEnabled", replaced(kFull, "QRX_EN=0001", "QRX_EN=FFFF"), std::nullopt,
     "Catalog Load", false, kFromFile},
    {"EnableOtherValueKept", replaced(kFull, "QRX_EN=0001", "QRX_EN=0002"), std::nullopt,
     "Catalog Load", false, with(kFromFile, &CardConfig::card_enable, 2)},
    {"VendorFFFFCountsAsMissing", replaced(kFull, "VENDOR=1234", "VENDOR=FFFF"), std::nullopt,
     "Catalog Load", true, kDefaults},
    {"LastKeyMissing", replaced(kFull, "PCB_ADR=0400", ""), std::nullopt, "Catalog Load", true,
     kDefaults},
    {"LowerCaseDigits", replaced(kFull, "BAR_0=0300", "BAR_0=ffff"), std::nullopt, "Catalog Load",
     false, with(kFromFile, &CardConfig::bar0_value, 0x221F)},
    {"CarriageReturnAsFourthDigit", replaced(kFull, "BAR_0=0300\r\n", "BAR_0=1E8\r\n"),
     std::nullopt, "Catalog Load", false, with(kFromFile, &CardConfig::bar0_value, 0x1E56)},
    {"SpacesAroundEquals", replaced(kFull, "VENDOR=1234", "VENDOR = 8086"), std::nullopt,
     "Catalog Load", true, kDefaults},
    {"FirstOfTwoEntries", kFull + "VENDOR=9999\r\n", std::nullopt, "Catalog Load", false,
     kFromFile},
    {"EntryOnlyBeforeHeader", "VENDOR=1234\r\n" + replaced(kFull, "VENDOR=1234", ""), std::nullopt,
     "Catalog Load", true, kDefaults},
    {"EntryBeforeHeaderIgnored", "VENDOR=9999\r\n" + kFull, std::nullopt, "Catalog Load", false,
     kFromFile},
    {"KeyInsideOtherText", replaced(kFull, "VENDOR=1234", "XVENDOR=1234"), std::nullopt,
     "Catalog Load", false, kFromFile},
    {"ShorterKeyIsNoEntry", replaced(kFull, "PCB_NUM=0007", "PCB=0003"), std::nullopt,
     "Catalog Load", true, kDefaults},
    {"SearchGoesOnPastALaterSection",
     replaced(kFull, "PCB_ADR=0400\r\n", "[OTHER]\r\nPCB_ADR=0400\r\n"), std::nullopt,
     "Catalog Load", false, kFromFile},
    {"LowerCaseSectionName", replaced(kFull, "[VEK_50]", "[vek_50]"), std::nullopt, "Catalog Load",
     true, kDefaults},
    {"ExtraTextInsideBrackets", replaced(kFull, "[VEK_50]", "[VEK_50 ]"), std::nullopt,
     "Catalog Load", true, kDefaults},
    {"HeaderPastTheWindow", padded_to_window("", kFull), std::nullopt, "Catalog Load", true,
     kDefaults},
    {"EntryPastTheWindow",
     padded_to_window(replaced(kFull, "PCB_REV=0002\r\n", ""), "PCB_REV=0002\r\n"), std::nullopt,
     "Catalog Load", true, kDefaults},
    // The digits beyond the window read as zero bytes: '0', '2', then 0 - 55 twice.
    {"EntryCutByTheWindowEnd", cut_at_window_end(), std::nullopt, "Catalog Load", false,
     with(kFromFile, &CardConfig::pcb_adr, 0xFE59)},
};

INSTANTIATE_TEST_SUITE_P(Cases, CfgLoad, testing::ValuesIn(kSourceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A directory or a FIFO by the name is no file: it is not opened (a FIFO would block the open),
// and the file on drive C: is read instead.
TEST(CfgLoadFailure, AnythingButARegularFileCountsAsNoFile) {
  // Each pair holds the name for the failure message and the function that puts the object where
  // the local file would be.
  const std::pair<const char*, std::function<void(const std::filesystem::path&)>> kPlanted[] = {
      {"directory", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }},
      {"FIFO", [](const std::filesystem::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); }},
  };
  for (const auto& [name, plant] : kPlanted) {
    // Without a file on drive C: the search must end at the defaults, with one it must go on to
    // that file, so each kind of object is tried both ways.
    for (const bool on_drive_c : {false, true}) {
      CardBench bench;
      plant(bench.dir.path() / "PCI_CONF.ADR");
      if (on_drive_c) bench.write_root_config(kFull);
      // Without a file on drive C: these values have to give way to the defaults.
      card_config = kFromFile;
      cfg_load();
      EXPECT_EQ(describe(card_config), describe(on_drive_c ? kFromFile : kDefaults)) << name;
      EXPECT_EQ(screen_text(5, 1, 12), on_drive_c ? "C: Load     " : "F Auto ADRES") << name;
    }
  }
}

// The file is created in lower case while the program asks for PCI_CONF.ADR, so the lookup has to
// match names without regard to case, also where the host's file system distinguishes it.
TEST(CfgLoadFailure, FileNameMatchesWhateverItsCase) {
  CardBench bench;
  bench.dir.write("pci_conf.adr", kFull);
  cfg_load();
  EXPECT_EQ(describe(card_config), describe(kFromFile));
  EXPECT_EQ(screen_text(5, 1, 12), "Catalog Load");
}

// The example installed beside C:\PCI_CONF.ADR, under a name the program never reads.
std::string shipped_example() {
  // The result is empty both when the variable is not set and when the file cannot be read; the
  // callers assert on that, so a missing example fails the test instead of skipping it.
  const char* source_dir = std::getenv("QRX_SOURCE_DIR");
  if (source_dir == nullptr) return "";
  std::ifstream in(std::filesystem::path(source_dir) / "packaging" / "PCI_CONF.ADR.example",
                   std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(CfgShippedExample, CopiedAsItIsItGivesTheDefaults) {
  const std::string example = shipped_example();
  ASSERT_FALSE(example.empty()) << "QRX_SOURCE_DIR/packaging/PCI_CONF.ADR.example not found";
  CardBench bench;
  bench.write_local_config(example);
  // Starts from values that differ from the defaults, so the defaults seen afterwards must come
  // from the load.
  card_config = kFromFile;
  cfg_load();
  EXPECT_EQ(describe(card_config), describe(kDefaults));
  EXPECT_EQ(screen_text(5, 1, 12), "Catalog Load");
  // An incomplete file would give the same default values. The blank at (40,10) is what shows that
  // the entries were really found in the example.
  EXPECT_EQ(screen_text(40, 10, 12), std::string(12, ' '));
}

// An operator edits an entry's line: the program must take that line, not a key that a note
// mentions earlier, nor one past the window.
TEST(CfgShippedExample, EachEntryLineIsTheOneThatIsRead) {
  const std::string example = shipped_example();
  ASSERT_FALSE(example.empty()) << "QRX_SOURCE_DIR/packaging/PCI_CONF.ADR.example not found";
  // Each line begins with the newline before it, which ties the match to the start of a line and
  // skips a key mentioned inside a note.
  const struct {
    const char* line;
    const char* edited;
    uint16_t CardConfig::*field;
    uint16_t value;
  } cases[] = {
      {"\nQRX_EN=0001", "\nQRX_EN=0000", &CardConfig::card_enable, 0x0000},
      {"\nVENDOR=8086", "\nVENDOR=1234", &CardConfig::vendor_id, 0x1234},
      {"\nDEVICE=0003", "\nDEVICE=5678", &CardConfig::device_id, 0x5678},
      {"\nBAR_0=01E8", "\nBAR_0=0300", &CardConfig::bar0_value, 0x0300},
      {"\nOFFSET=0206", "\nOFFSET=0010", &CardConfig::bar1_offset, 0x0010},
      {"\nPCB_NUM=0003", "\nPCB_NUM=0007", &CardConfig::pcb_num, 0x0007},
      {"\nPCB_REV=0004", "\nPCB_REV=0002", &CardConfig::pcb_rev, 0x0002},
      {"\nPCB_ADR=0200", "\nPCB_ADR=0400", &CardConfig::pcb_adr, 0x0400},
  };
  for (const auto& c : cases) {
    // The + 1 skips the leading newline, so failure messages show just the entry.
    SCOPED_TRACE(c.edited + 1);
    // Has to hold before replaced() is called, which needs the line to be present.
    ASSERT_NE(example.find(c.line), std::string::npos) << "no line " << c.line + 1;
    CardBench bench;
    bench.write_local_config(replaced(example, c.line, c.edited));
    cfg_load();
    // Exactly one field may differ from the defaults. If the program had picked up a key from a
    // note instead, the edited value would not appear.
    EXPECT_EQ(describe(card_config), describe(with(kDefaults, c.field, c.value)));
    EXPECT_EQ(screen_text(40, 10, 12), std::string(12, ' '));
  }
}

CfgWindow window_of(const std::string& text) {
  // The window starts out as zeros, so whatever follows a short text reads as zero bytes; a longer
  // text is cut at the window's size.
  CfgWindow window = {};
  std::memcpy(window.bytes, text.data(), std::min<size_t>(text.size(), kCfgWindowBytes));
  return window;
}

// A name of 16 characters is found and one of 17 is not, for the key and likewise for the section,
// whose long name here has 19. The 16-character key matches inside the longer K0123456789ABCDEF,
// because a match may begin in the middle of other text but must be followed directly by the
// equals sign.
TEST(CfgFindValue, NamesAreComparedOverAtMostSixteenCharacters) {
  const CfgWindow window = window_of(
      "[SIXTEEN_CHARS_AB]K0123456789ABCDEF=0012 K0123456789ABCDEFG=0034 "
      "[SEVENTEEN_CHARS_ABC]K=0056");
  EXPECT_EQ(cfg_find_value("SIXTEEN_CHARS_AB", "K0123456789ABCDEF", window), kCfgNotFound);
  EXPECT_EQ(cfg_find_value("SIXTEEN_CHARS_AB", "0123456789ABCDEF", window), 0x0012);
  EXPECT_EQ(cfg_find_value("SIXTEEN_CHARS_AB", "K0123456789ABCDEFG", window), kCfgNotFound);
  EXPECT_EQ(cfg_find_value("SEVENTEEN_CHARS_ABC", "K", window), kCfgNotFound);
}

// The search starts at the first matching header and runs on past later ones, so C is found from
// the first [S] although [T] lies between. A stands before [T] and is therefore not found for that
// section.
TEST(CfgFindValue, OnlyTheFirstHeaderCounts) {
  const CfgWindow window = window_of("[S]A=0001 [T]B=0002 [S]C=0003");
  EXPECT_EQ(cfg_find_value("S", "C", window), 0x0003);
  EXPECT_EQ(cfg_find_value("T", "A", window), kCfgNotFound);
  EXPECT_EQ(cfg_find_value("T", "B", window), 0x0002);
}

// Characters up to '9' that are digits give their value, and the others give their code less 55,
// without a range check: 'G' is 71 - 55 = 16 and 'f' is 102 - 55 = 47. Codes from 0x80 up count as
// negative, so 0x80 is -128 - 55 = -183, which is why the result needs a signed type wider than
// eight bits.
TEST(CfgHexDigit, DigitsAndEveryOtherCharacter) {
  const struct {
    char ch;
    int16_t value;
  } cases[] = {{'0', 0},
               {'9', 9},
               {'A', 10},
               {'F', 15},
               {'G', 16},
               {'f', 47},
               {'\r', -42},
               {' ', -23},
               {'\0', -55},
               {static_cast<char>(0xFF), -56},
               {static_cast<char>(0x80), -183}};
  for (const auto& c : cases) EXPECT_EQ(cfg_hex_digit(c.ch), c.value) << int(c.ch);
}

}  // namespace
