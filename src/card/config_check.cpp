/*
 * Turns a configuration into warnings for the user and into the list of port blocks that the cards
 * will occupy. The warnings come in two passes: the first goes over the keys as the file had them,
 * the second over the values in force, so defaults are range-checked too. Both the warnings and
 * the list round addresses down to the block size a BAR decodes, and they must go on doing it
 * alike. Results depend only on the arguments and the constant tables; no port is touched.
 */
#include "card/config_check.h"

#include <cstdio>

#include "card/card_config.h"
#include "card/card_constants.h"

namespace {

// What a BAR of the card decodes: BAR0 the task file's 8 ports, BAR1 a block of 4.
constexpr uint16_t kBar0Ports = 8;
constexpr uint16_t kBar1Ports = 4;

constexpr uint32_t kPortSpace = 0x10000;
// Ports below this belong to the PC board itself (DMA, interrupt and timer chips, keyboard).
constexpr uint16_t kFirstCardPort = 0x0100;
constexpr uint16_t kByteMask = 0xFF;
constexpr uint16_t kUnsentAddressBit = 0x8000;  // the load frame sends bits 14 to 0 of PCB_ADR
constexpr uint16_t kCardOff = 0x0000;
constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kLastPrintable = 0x7E;

// Indexes of kCfgKeys.
enum Key { kQrxEn, kVendor, kDevice, kBar0, kOffset, kPcbNum, kPcbRev, kPcbAdr };

// Lower case is left out on purpose: cfg_hex_digit reads 'a' as 42, not 10.
bool is_hex_digit(uint8_t ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
}

// Four digits are a minimum width, so a sum past 16 bits shows its carry, as in 0x103EE.
std::string hex4(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

// Bytes outside printable ASCII become an escape, so a zero byte shows as \x00 instead of ending
// or garbling the message.
std::string character(uint8_t ch) {
  if (ch >= kFirstPrintable && ch <= kLastPrintable) return std::string(1, static_cast<char>(ch));
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", ch);
  return text;
}

std::string entry(int key, const ConfigKeyReading& reading) {
  return std::string(kCfgKeys[key].name) + "=" + config_text(reading);
}

// Characters that the digit rule does not read as the hexadecimal digit they may look like.
void digit_warnings(int key, const ConfigKeyReading& reading, std::vector<std::string>* out) {
  // For "01e8" this collects "'e' as 46"; the value is then (16 + 46) * 16 + 8 = 1000, shown as
  // 0x03E8 and not the 0x01E8 that the text suggests.
  std::string odd;
  for (uint8_t ch : reading.text) {
    if (is_hex_digit(ch)) continue;
    if (!odd.empty()) odd += ", ";
    odd += "'" + character(ch) + "' as " + std::to_string(cfg_hex_digit(static_cast<char>(ch)));
  }
  if (odd.empty()) return;
  out->push_back(
      entry(key, reading) + ": only 0-9 and upper-case A-F are hexadecimal digits here; " +
      "the program reads " + odd + ", so " + kCfgKeys[key].name + " is " + hex4(reading.value));
}

void block_warning(const std::string& what, uint32_t first, uint16_t ports,
                   std::vector<std::string>* out) {
  // Computed in 32 bits, so the end cannot wrap. A block whose last port is 0xFFFF sums to exactly
  // 0x10000 and passes.
  if (first + ports > kPortSpace) {
    out->push_back(what + " at " + hex4(first) + " runs past the last port, 0xFFFF");
  } else if (first < kFirstCardPort) {
    out->push_back(what + " at " + hex4(first) + "-" + hex4(first + ports - 1) +
                   " lies among the PC board's own ports (below 0x0100)");
  }
}

void range_warnings(const CardConfig& used, std::vector<std::string>* out) {
  // Checked before the switch, because the task-file base comes from BAR_0 even when the card is
  // off.
  block_warning("BAR_0: the task file", used.bar0_value & kBasePortMask, kBar0Ports, out);
  if (used.card_enable != kSwitchOn) {
    if (used.card_enable != kCardOff) {
      out->push_back("QRX_EN=" + hex4(used.card_enable) +
                     ": only 0001 enables the card; this value turns it off");
    }
    return;
  }
  // Added in 32 bits to make the carry visible: 0xFFF0 + 0x0020 is 0x10010, and BAR1 gets 0x0010.
  const uint32_t bar1 = uint32_t{used.bar0_value} + used.bar1_offset;
  if (bar1 >= kPortSpace) {
    out->push_back("BAR_0 + OFFSET = " + hex4(bar1) + " is taken in 16 bits: BAR1 gets " +
                   hex4(bar1 & 0xFFFF));
  }
  // Clearing the two low bits gives the start of the block of 4: the default 0x03EE becomes
  // 0x03EC.
  block_warning("BAR_0 + OFFSET: BAR1", bar1 & 0xFFFF & ~(kBar1Ports - 1u), kBar1Ports, out);
  for (int key : {kPcbNum, kPcbRev}) {
    const uint16_t value = used.*kCfgKeys[key].field;
    // For example, 0x0103 reaches the board as 0x03.
    if (value > kByteMask) {
      out->push_back(std::string(kCfgKeys[key].name) + "=" + hex4(value) +
                     ": only its low byte is sent to the board, " + hex4(value & kByteMask));
    }
  }
  // 0xFFFE has bit 15 set as well, but it skips the load and is never sent, so it gets no warning.
  // 0x8200 would arrive as 0x0200.
  if ((used.pcb_adr & kUnsentAddressBit) != 0 && used.pcb_adr != pcb_load_frame::kNoLoadAddress) {
    out->push_back("PCB_ADR=" + hex4(used.pcb_adr) + ": bit 15 is not sent; the board gets " +
                   hex4(used.pcb_adr & ~kUnsentAddressBit));
  }
}

}  // namespace

std::string config_text(const ConfigKeyReading& key) {
  std::string text;
  for (uint8_t ch : key.text) text += character(ch);
  return text;
}

std::vector<std::string> config_warnings(const ConfigReading& reading, const CardConfig& used) {
  std::vector<std::string> out;
  if (reading.unreadable) out.push_back("PCI_CONF.ADR cannot be read: the defaults are used");
  // Without a readable file there are no keys to judge, and each one would be reported as missing.
  if (reading.source != ConfigSource::kNoFile && !reading.unreadable) {
    for (int key = 0; key < kConfigKeyCount; ++key) {
      const ConfigKeyReading& k = reading.keys[key];
      if (!k.found) {
        out.push_back(std::string(kCfgKeys[key].name) + " is missing: " +
                      (key == kQrxEn ? "its default 0001 is used"
                                     : "every value is the default (E Auto ADRES)"));
      } else if (k.value == kCfgNotFound) {
        // Kept apart from the digit check, since FFFF consists of valid digits and is still
        // rejected by cfg_load.
        out.push_back(entry(key, k) + " counts as missing (FFFF is the reader's 'not found')");
      } else {
        digit_warnings(key, k, &out);
      }
    }
  }
  // Runs in every case, even without a file, because it judges the values in force.
  range_warnings(used, &out);
  return out;
}

uint16_t programmed_cards(const CardConfig& used) {
  return used.card_enable == kSwitchOn ? kPlacedInstances : 0;
}

std::vector<PortBlock> config_port_blocks(const CardConfig& used) {
  std::vector<PortBlock> blocks;
  // Listed whether or not the card is enabled, since the program talks to the drive through these
  // ports either way.
  blocks.push_back({"BAR0 of card 1 (BAR_0): the task file",
                    "BAR_0 in PCI_CONF.ADR must name the QRX card's own ports", 0,
                    static_cast<uint16_t>(used.bar0_value & kBasePortMask), kBar0Ports, true});
  if (used.card_enable != kSwitchOn) return blocks;
  // The cast drops the carry, giving the same address that range_warnings reports.
  const auto bar1 = static_cast<uint16_t>(used.bar0_value + used.bar1_offset);
  blocks.push_back({"BAR1 of card 1 (BAR_0 + OFFSET)",
                    "BAR_0 + OFFSET in PCI_CONF.ADR must name free ports", 0,
                    static_cast<uint16_t>(bar1 & ~(kBar1Ports - 1u)), kBar1Ports, false});
  for (uint16_t instance = 1; instance < kPlacedInstances; ++instance) {
    // The table starts at instance 1, as instance 0 takes its place from the configuration.
    // kPlacedInstances must therefore stay one above the number of table entries, or this reads
    // past the end.
    const Placement& at = kFixedPlacements[instance - 1];
    const std::string card = "of card " + std::to_string(instance + 1);
    const std::string remedy = "card " + std::to_string(instance + 1) +
                               "'s place is fixed: take the extra card out of the PC";
    blocks.push_back({"BAR0 " + card, remedy, instance,
                      static_cast<uint16_t>(at.bar0 & kBasePortMask), kBar0Ports, false});
    // The mask matters here: card 3's 0x036E is listed as the block from 0x036C to 0x036F.
    blocks.push_back({"BAR1 " + card, remedy, instance,
                      static_cast<uint16_t>(at.bar1 & ~(kBar1Ports - 1u)), kBar1Ports, false});
  }
  return blocks;
}
