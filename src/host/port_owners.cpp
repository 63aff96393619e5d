/*
 * Decides from the kernel's port list whether a range of ports is free for the card.
 * IoportsFile::problem() reads the list and hands its text to ioports_problem(), which reports the
 * first overlapping entry whose holder is neither a PCI bus window nor a bare PCI address. A list
 * that cannot be opened or shows no addresses gives a line starting with kOwnerUnknown.
 */
#include "host/port_owners.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

namespace host {

namespace {

// "  01f0-01f7 : ata_piix": a range in hexadecimal and its holder, indented by its nesting.
const std::regex kEntry("^\\s*([0-9a-fA-F]+)-([0-9a-fA-F]+) : (.*)$");
// A PCI device's own address, domain:bus:device.function, and a bridge's window.
const std::regex kPciDevice("^[0-9a-f]{4}:[0-9a-f]{2}:[0-9a-f]{2}\\.[0-7]$");
constexpr std::string_view kPciBusWindow = "PCI Bus ";
constexpr int kHexBase = 16;

struct Range {
  unsigned first;
  unsigned last;
  std::string holder;
};

bool is_free_for_the_card(const std::string& holder) {
  return holder.starts_with(kPciBusWindow) || std::regex_match(holder, kPciDevice);
}

std::string ports(unsigned first, unsigned last) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%04X-0x%04X", first, last);
  return text;
}

}  // namespace

std::string ioports_problem(std::string_view ioports, const std::string& source, unsigned first,
                            unsigned last) {
  std::istringstream lines{std::string(ioports)};
  bool any_address = false;
  std::string owner_line;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, kEntry)) continue;
    const Range range{static_cast<unsigned>(std::stoul(m[1], nullptr, kHexBase)),
                      static_cast<unsigned>(std::stoul(m[2], nullptr, kHexBase)), m[3]};
    // One nonzero end shows that the addresses are visible. Were they all hidden, no entry would
    // overlap a block above port 0 and it would wrongly look free.
    if (range.last != 0) any_address = true;
    // Both ranges include their ends: for ports 0x01F0-0x01F7, an entry starting at 0x01F7
    // overlaps and one starting at 0x01F8 does not.
    if (!owner_line.empty() || range.first > last || range.last < first) continue;
    // Passing over a bus window leaves the entries nested in it to be judged on their own lines.
    if (is_free_for_the_card(range.holder)) continue;
    owner_line = "ports " + ports(first, last) + " belong to " + range.holder + " (" +
                 ports(range.first, range.last) + " in " + source + ")";
  }
  // Without the right to see them, every range reads 0000-0000.
  if (!any_address) {
    return std::string(kOwnerUnknown) + ports(first, last) + ": " + source + " shows no addresses";
  }
  return owner_line;
}

std::string IoportsFile::problem(unsigned first, unsigned last) {
  std::ifstream in(path_);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    return std::string(kOwnerUnknown) + ports(first, last) + ": " + path_ + ": " +
           std::strerror(errno);
  }
  return ioports_problem(text.str(), path_, first, last);
}

}  // namespace host
