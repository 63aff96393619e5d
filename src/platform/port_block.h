// A block of I/O ports that a run places in a PCI function's BAR, as the configuration has it:
// what the program makes of PCI_CONF.ADR (card/config_check.h) and what the Linux backend checks
// against the kernel's list of port owners before the run.
#pragma once

#include <cstdint>
#include <string>

struct PortBlock {
  std::string what;    // "BAR0 of card 1 (BAR_0): the task file"
  std::string remedy;  // what to change when the ports are another's
  uint16_t instance;   // the card's index among the PCI functions with the configured IDs
  uint16_t first;
  uint16_t ports;
  bool driven;  // the task file, which the program reads and writes; the others are only placed
};
