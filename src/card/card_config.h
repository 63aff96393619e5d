// The card's configuration: PCI identity, task-file addresses and the controller board's load
// values, read from PCI_CONF.ADR at every card_configure, or the built-in defaults.
#pragma once

#include <cstdint>

#include "card/card_state.h"
#include "platform/run_facts.h"

// CardConfig and card_config itself are the card layer's state (card_state.h); the last reading
// of the file is a fact of the run (run_facts.config), key by key.

// The first bytes of the configuration file, zero bytes after them.
constexpr uint16_t kCfgWindowBytes = 2048;
struct CfgWindow {
  uint8_t bytes[kCfgWindowBytes];
};

// cfg_find_value's answer for a missing section or key (so a value FFFF counts as missing).
constexpr uint16_t kCfgNotFound = 0xFFFF;
// cfg_find_entry's answer for a missing section or key.
constexpr int32_t kCfgNoEntry = -1;

// The keys in the order of CardConfig's fields, which is the order of ConfigReading's keys.
struct CfgKey {
  const char* name;
  uint16_t CardConfig::*field;
};
extern const CfgKey kCfgKeys[kConfigKeyCount];
extern const CardConfig kCfgDefaults;

// Reads the file into card_config, or sets the defaults; shows where the values came from.
void cfg_load();
// The four-digit value of `key` after the first "[section]" of the window; kCfgNotFound when
// either is missing. Names longer than 16 characters are never found.
uint16_t cfg_find_value(const char* section, const char* key, const CfgWindow& window);
// Where the four characters of `key`'s value start in the window, by the rules of
// cfg_find_value; kCfgNoEntry when the section or the key is missing.
int32_t cfg_find_entry(const char* section, const char* key, const CfgWindow& window);
// `key` as the window has it: found, its four characters and their value.
ConfigKeyReading cfg_read_key(const char* section, const char* key, const CfgWindow& window);
// '0'..'9' give 0..9; every other character its signed 8-bit code minus 55.
int16_t cfg_hex_digit(char ch);
// The value of four characters by the digit rule, the first the most significant, modulo 65536.
uint16_t cfg_value_of(const uint8_t (&text)[kConfigValueChars]);
// The DOS path of the file a source names; nullptr for kNoFile.
const char* cfg_file_path(ConfigSource source);
