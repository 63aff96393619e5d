// qrxlog --check-config: how PCI_CONF.ADR was read (by the program's own reader, cfg_load, run
// beforehand), the values the program will use, what in them may not be meant, and the port
// blocks they place with who else owns them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Who owns ports [first, last]: empty when they are free for the card, else one line.
using PortOwnerCheck = std::function<std::string(unsigned first, unsigned last)>;

// What stands in the way of programming the `instance`-th function with the configured IDs (a
// driver owns it, or who does cannot be told): empty when nothing does or there is none, else one
// line.
using PciFunctionCheck = std::function<std::string(uint16_t instance)>;

struct ConfigReport {
  std::string text;
  int findings;  // warnings, and functions and port blocks that are another's (or whose owner
                 // is unknown)
};

ConfigReport config_report(const PortOwnerCheck& owners, const PciFunctionCheck& functions);
