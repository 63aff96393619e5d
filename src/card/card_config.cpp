// PCI_CONF.ADR: a "[VEK_50]" header and KEY=HHHH entries, scanned as one string of bytes.
#include "card/card_config.h"

#include "platform/services.h"

namespace {

constexpr CardConfig kDefaults = {
    .card_enable = 0x0001,
    .vendor_id = 0x8086,
    .device_id = 0x0003,
    .bar0_value = 0x01E8,
    .bar1_offset = 0x0206,
    .pcb_num = 0x0003,
    .pcb_rev = 0x0004,
    .pcb_adr = 0x0200,
};

constexpr const char* kLocalName = "PCI_CONF.ADR";
constexpr const char* kRootName = "C:\\PCI_CONF.ADR";
constexpr const char* kSection = "VEK_50";

// The keys after QRX_EN, in lookup order, with the field each one fills.
struct KeyField {
  const char* key;
  uint16_t CardConfig::*field;
};
constexpr const char* kEnableKey = "QRX_EN";
constexpr KeyField kKeys[] = {
    {"VENDOR", &CardConfig::vendor_id}, {"DEVICE", &CardConfig::device_id},
    {"BAR_0", &CardConfig::bar0_value}, {"OFFSET", &CardConfig::bar1_offset},
    {"PCB_NUM", &CardConfig::pcb_num},  {"PCB_REV", &CardConfig::pcb_rev},
    {"PCB_ADR", &CardConfig::pcb_adr},
};

constexpr uint16_t kMaxNameLength = 16;
constexpr int kValueDigits = 4;
constexpr uint8_t kSectionOpen = '[';
constexpr uint8_t kSectionClose = ']';
constexpr uint8_t kEquals = '=';

constexpr uint16_t kSourceColumn = 5, kSourceRow = 1;
constexpr uint16_t kIncompleteColumn = 40, kIncompleteRow = 10;

// A byte of the window; a match that runs past its end sees zero bytes.
uint8_t at(const CfgWindow& window, uint32_t pos) {
  return pos < kCfgWindowBytes ? window.bytes[pos] : 0;
}

uint16_t name_length(const char* name) {
  uint16_t n = 0;
  while (name[n] != '\0' && n <= kMaxNameLength) ++n;
  return n;
}

// True when `name` (of `length` bytes) stands from `pos` and `terminator` follows it.
bool stands_at(const CfgWindow& window, uint32_t pos, const char* name, uint16_t length,
               uint8_t terminator) {
  for (uint16_t k = 0; k < length; ++k) {
    if (at(window, pos + k) != static_cast<uint8_t>(name[k])) return false;
  }
  return at(window, pos + length) == terminator;
}

void show_source(const char* text) {
  con_goto(kSourceColumn, kSourceRow);
  con_print("%s", text);
}

}  // namespace

int16_t cfg_hex_digit(char ch) {
  const int8_t code = static_cast<int8_t>(ch);
  if (code >= '0' && code <= '9') return static_cast<int16_t>(code - '0');
  return static_cast<int16_t>(code - 55);
}

uint16_t cfg_find_value(const char* section, const char* key, const CfgWindow& window) {
  const uint16_t section_length = name_length(section);
  const uint16_t key_length = name_length(key);
  if (section_length > kMaxNameLength || key_length > kMaxNameLength) return kCfgNotFound;

  uint32_t body = kCfgWindowBytes;
  for (uint32_t p = 0; p < kCfgWindowBytes; ++p) {
    if (window.bytes[p] == kSectionOpen &&
        stands_at(window, p + 1, section, section_length, kSectionClose)) {
      body = p + 1 + section_length + 1;
      break;
    }
  }
  if (body == kCfgWindowBytes) return kCfgNotFound;

  for (uint32_t q = body; q < kCfgWindowBytes; ++q) {
    if (!stands_at(window, q, key, key_length, kEquals)) continue;
    uint16_t value = 0;
    const uint32_t digits = q + key_length + 1;
    for (int k = 0; k < kValueDigits; ++k) {
      const char ch = static_cast<char>(at(window, digits + k));
      value = static_cast<uint16_t>(value * 16 + cfg_hex_digit(ch));
    }
    return value;
  }
  return kCfgNotFound;
}

void cfg_load() {
  card_config = kDefaults;

  int16_t handle = file_open_read(kLocalName);
  if (handle >= 0) {
    show_source("Catalog Load");
  } else {
    handle = file_open_read(kRootName);
    if (handle < 0) {
      show_source("F Auto ADRES");
      return;
    }
    show_source("C: Load");
  }

  CfgWindow window = {};
  const int16_t read = file_read(handle, window.bytes, kCfgWindowBytes);
  const int16_t closed = file_close(handle);
  if (read < 0 || closed < 0) {
    show_source("F Auto ADRES");
    return;
  }

  CardConfig found = kDefaults;
  found.card_enable = cfg_find_value(kSection, kEnableKey, window);
  if (found.card_enable == kCfgNotFound) found.card_enable = kDefaults.card_enable;
  for (const KeyField& entry : kKeys) {
    const uint16_t value = cfg_find_value(kSection, entry.key, window);
    if (value == kCfgNotFound) {
      con_goto(kIncompleteColumn, kIncompleteRow);
      con_print("E Auto ADRES");
      return;
    }
    found.*entry.field = value;
  }
  card_config = found;
}
