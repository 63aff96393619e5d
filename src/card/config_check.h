// What a reading of PCI_CONF.ADR may hold that the operator did not mean, by the program's own
// reader and rules: values the digit rule reads otherwise than as hexadecimal, values outside
// what the card takes, and the port blocks the configuration places in the cards' BARs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/program_state.h"

// One line each, in the order of the keys; none for a clean configuration.
std::vector<std::string> config_warnings(const ConfigReading& reading, const CardConfig& used);

// A block of ports that a run with this configuration puts at a card's BAR.
struct PortBlock {
  std::string what;   // "BAR0 of card 1 (BAR_0)"
  uint16_t instance;  // the card's index on the PCI bus, 0 for the first
  uint16_t first;
  uint16_t ports;
  bool task_file;  // the block the program itself reads and writes
};

// The task file first; with the card enabled also its BAR1 and the second and third cards'
// fixed places.
std::vector<PortBlock> config_port_blocks(const CardConfig& used);

// The four characters of a key's value as one may show them: printable ASCII as it is, the rest
// as \xNN.
std::string config_text(const ConfigKeyReading& key);
