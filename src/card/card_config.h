// The card's configuration: PCI identity, task-file addresses and the controller board's load
// values, read from PCI_CONF.ADR at every card_configure, or the built-in defaults.
#pragma once

#include <cstdint>

#include "platform/program_state.h"

// CardConfig and card_config itself are part of the program state.

// The first bytes of the configuration file, zero bytes after them.
constexpr uint16_t kCfgWindowBytes = 2048;
struct CfgWindow {
  uint8_t bytes[kCfgWindowBytes];
};

// cfg_find_value's answer for a missing section or key (so a value FFFF counts as missing).
constexpr uint16_t kCfgNotFound = 0xFFFF;

// Reads the file into card_config, or sets the defaults; shows where the values came from.
void cfg_load();
// The four-digit value of `key` after the first "[section]" of the window; kCfgNotFound when
// either is missing. Names longer than 16 characters are never found.
uint16_t cfg_find_value(const char* section, const char* key, const CfgWindow& window);
// '0'..'9' give 0..9; every other character its signed 8-bit code minus 55.
int16_t cfg_hex_digit(char ch);
