// What a reading of PCI_CONF.ADR may hold that the operator did not mean, by the program's own
// reader and rules: values the digit rule reads otherwise than as hexadecimal, values outside
// what the card takes, and the port blocks the configuration places in the cards' BARs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/port_block.h"
#include "card/card_state.h"
#include "platform/run_facts.h"

// One line each, in the order of the keys; none for a clean configuration.
std::vector<std::string> config_warnings(const ConfigReading& reading, const CardConfig& used);

// The task file first; with the card enabled also its BAR1 and the second and third cards'
// fixed places.
std::vector<PortBlock> config_port_blocks(const CardConfig& used);

// How many of the functions with the configured IDs the run programs: their BARs and command
// word are written. None with the card disabled.
uint16_t programmed_cards(const CardConfig& used);

// The four characters of a key's value as one may show them: printable ASCII as it is, the rest
// as \xNN.
std::string config_text(const ConfigKeyReading& key);
