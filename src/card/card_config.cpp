// PCI_CONF.ADR: a "[VEK_50]" header and KEY=HHHH entries, scanned as one string of bytes.
#include "card/card_config.h"

#include "platform/services.h"

// With these values BAR1 of the first card goes to 0x01E8 + 0x0206 = 0x03EE.
const CardConfig kCfgDefaults = {
    .card_enable = 0x0001,
    .vendor_id = 0x8086,
    .device_id = 0x0003,
    .bar0_value = 0x01E8,
    .bar1_offset = 0x0206,
    .pcb_num = 0x0003,
    .pcb_rev = 0x0004,
    .pcb_adr = 0x0200,
};

// QRX_EN must stay first, because kEnableKey and the Key enum of config_check.cpp address this
// table by index.
const CfgKey kCfgKeys[kConfigKeyCount] = {
    {"QRX_EN", &CardConfig::card_enable}, {"VENDOR", &CardConfig::vendor_id},
    {"DEVICE", &CardConfig::device_id},   {"BAR_0", &CardConfig::bar0_value},
    {"OFFSET", &CardConfig::bar1_offset}, {"PCB_NUM", &CardConfig::pcb_num},
    {"PCB_REV", &CardConfig::pcb_rev},    {"PCB_ADR", &CardConfig::pcb_adr},
};

namespace {

constexpr const char* kLocalName = "PCI_CONF.ADR";
constexpr const char* kRootName = "C:\\PCI_CONF.ADR";
constexpr const char* kSection = "VEK_50";

// The one key whose absence keeps the other keys' values: its default is used alone.
constexpr int kEnableKey = 0;

constexpr uint16_t kMaxNameLength = 16;
constexpr uint8_t kSectionOpen = '[';
constexpr uint8_t kSectionClose = ']';
constexpr uint8_t kEquals = '=';
constexpr uint16_t kDigitBase = 16;

constexpr uint16_t kSourceColumn = 5, kSourceRow = 1;
constexpr uint16_t kIncompleteColumn = 40, kIncompleteRow = 10;

// A byte of the window; a match that runs past its end sees zero bytes.
uint8_t at(const CfgWindow& window, uint32_t pos) {
  return pos < kCfgWindowBytes ? window.bytes[pos] : 0;
}

uint16_t name_length(const char* name) {
  // Counting stops at 17, so a result above kMaxNameLength means "too long", whatever the real
  // length.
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
  // The signed cast makes codes from 0x80 up negative: 0xFF gives -1 - 55 = -56. 'A' gives 65 - 55
  // = 10, but 'a' gives 42.
  const int8_t code = static_cast<int8_t>(ch);
  if (code >= '0' && code <= '9') return static_cast<int16_t>(code - '0');
  return static_cast<int16_t>(code - 55);
}

uint16_t cfg_value_of(const uint8_t (&text)[kConfigValueChars]) {
  uint16_t value = 0;
  for (uint8_t ch : text) {
    // "01E8" runs through 0, 1, 30 and 488 (0x01E8). A digit outside 0 to 15 spills into the
    // higher places, and the cast wraps a negative sum: "000 " gives -23, which is 0xFFE9.
    value = static_cast<uint16_t>(value * kDigitBase + cfg_hex_digit(static_cast<char>(ch)));
  }
  return value;
}

int32_t cfg_find_entry(const char* section, const char* key, const CfgWindow& window) {
  const uint16_t section_length = name_length(section);
  const uint16_t key_length = name_length(key);
  if (section_length > kMaxNameLength || key_length > kMaxNameLength) return kCfgNoEntry;

  // The window size doubles as the "no section" mark. A header that ends on the window's last byte
  // leaves the same value, and rightly so, since no key can follow it.
  uint32_t body = kCfgWindowBytes;
  for (uint32_t p = 0; p < kCfgWindowBytes; ++p) {
    if (window.bytes[p] == kSectionOpen &&
        stands_at(window, p + 1, section, section_length, kSectionClose)) {
      // Skips '[', the name and ']': for "[VEK_50]" at 0 the body starts at 8.
      body = p + 1 + section_length + 1;
      break;
    }
  }
  if (body == kCfgWindowBytes) return kCfgNoEntry;

  // The scan goes byte by byte to the end of the window and does not stop at another header. The
  // first match wins over later duplicates, and a key also matches as the tail of a longer word.
  for (uint32_t q = body; q < kCfgWindowBytes; ++q) {
    if (stands_at(window, q, key, key_length, kEquals)) {
      return static_cast<int32_t>(q + key_length + 1);
    }
  }
  return kCfgNoEntry;
}

ConfigKeyReading cfg_read_key(const char* section, const char* key, const CfgWindow& window) {
  ConfigKeyReading reading = {};
  const int32_t entry = cfg_find_entry(section, key, window);
  if (entry == kCfgNoEntry) return reading;
  reading.found = true;
  for (int k = 0; k < kConfigValueChars; ++k) {
    // A value cut off by the window's end is filled with zero bytes, each of which counts as the
    // digit -55.
    reading.text[k] = at(window, static_cast<uint32_t>(entry + k));
  }
  reading.value = cfg_value_of(reading.text);
  return reading;
}

uint16_t cfg_find_value(const char* section, const char* key, const CfgWindow& window) {
  const ConfigKeyReading reading = cfg_read_key(section, key, window);
  return reading.found ? reading.value : kCfgNotFound;
}

void cfg_load() {
  // Set first, so that every early return below leaves the complete defaults in force.
  card_config = kCfgDefaults;
  ConfigReading& reading = run_facts.config;
  reading = ConfigReading{};

  int16_t handle = file_open_read(kLocalName);
  if (handle >= 0) {
    reading.source = ConfigSource::kCurrentDirectory;
    show_source("Catalog Load");
  } else {
    // The root of C: is tried only when the local file does not open; a local file that opens but
    // cannot be read goes straight to the defaults.
    handle = file_open_read(kRootName);
    if (handle < 0) {
      show_source("F Auto ADRES");
      return;
    }
    reading.source = ConfigSource::kCDrive;
    show_source("C: Load");
  }

  // Zeroed because a short file fills only part of it. Entries beyond 2048 bytes are not seen and
  // count as missing.
  CfgWindow window = {};
  const int16_t read = file_read(handle, window.bytes, kCfgWindowBytes);
  // Closed before either result is tested, so a failed read does not leave the handle open.
  const int16_t closed = file_close(handle);
  if (read < 0 || closed < 0) {
    reading.unreadable = true;
    show_source("F Auto ADRES");
    return;
  }

  // Every key is looked up, those after a missing one too, so that the run's record shows them.
  for (int k = 0; k < kConfigKeyCount; ++k) {
    reading.keys[k] = cfg_read_key(kSection, kCfgKeys[k].name, window);
  }
  // Built aside, so that a missing key cannot leave card_config half from the file and half from
  // the defaults.
  CardConfig found = kCfgDefaults;
  for (int k = 0; k < kConfigKeyCount; ++k) {
    const ConfigKeyReading& key = reading.keys[k];
    const uint16_t value = key.found ? key.value : kCfgNotFound;
    if (value != kCfgNotFound) {
      found.*kCfgKeys[k].field = value;
    } else if (k != kEnableKey) {
      con_goto(kIncompleteColumn, kIncompleteRow);
      con_print("E Auto ADRES");
      return;
    }
  }
  card_config = found;
  // Also reached when QRX_EN alone is missing, so complete does not mean that all keys were found.
  reading.complete = true;
}

const char* cfg_file_path(ConfigSource source) {
  switch (source) {
    case ConfigSource::kCurrentDirectory:
      return kLocalName;
    case ConfigSource::kCDrive:
      return kRootName;
    case ConfigSource::kNoFile:
      break;
  }
  return nullptr;
}
