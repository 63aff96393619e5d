// Who owns the I/O ports the run is about to use. PCI_CONF.ADR decides which ports root drives, so
// a wrong BAR_0 could point the program's commands at the PC's own disk channel or serial port.
// The kernel lists in /proc/ioports every range it has handed out; a block is free for the card
// only where every range over it is a PCI bus window or a PCI device's own address (the card,
// with no driver bound to it). Anything else there (ata_piix, serial, parport, the PCI
// configuration ports, ...) owns those ports.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace host {

class PortOwners {
 public:
  virtual ~PortOwners() = default;
  // Empty when ports [first, last] may be used; else one line saying whose they are, or why that
  // cannot be told (then it starts with kOwnerUnknown).
  virtual std::string problem(unsigned first, unsigned last) = 0;
};

// How a problem line begins when the list cannot tell who owns the ports.
constexpr std::string_view kOwnerUnknown = "cannot tell who owns ports ";
inline bool owner_unknown(const std::string& problem) {
  return problem.starts_with(kOwnerUnknown);
}

// The answer for ports [first, last] from the text of /proc/ioports, named `source` in the line.
std::string ioports_problem(std::string_view ioports, const std::string& source, unsigned first,
                            unsigned last);

// The kernel's list, read afresh at every question.
class IoportsFile : public PortOwners {
 public:
  explicit IoportsFile(std::string path) : path_(std::move(path)) {}
  std::string problem(unsigned first, unsigned last) override;

 private:
  std::string path_;
};

}  // namespace host
