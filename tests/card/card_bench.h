// A simulated machine with QRX cards, port tracing on, in a fresh current directory, for the
// card layer's tests; and small readers of its port trace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "tests/support/test_backend.h"

namespace sim {
// Readable failures for trace comparisons.
void PrintTo(const PortAccess& access, std::ostream* out);
}  // namespace sim

namespace card_test {

// Task-file offsets and the values the tests expect at them, written out here on their own so
// that the tests check the layer's constants instead of repeating them.
constexpr uint16_t kCtl = 3, kLineInit = 4, kDev = 6, kLink = 7;
constexpr uint16_t kSelect = 0x10, kRelease = 0x00;
constexpr uint16_t kDefaultBase = 0x01E8;

struct CardBench {
  explicit CardBench(sim::MachineOptions options = {}, bool install = true);

  sim::QrxCard& card(int k = 0) { return *machine->cards.at(k); }
  sim::ControllerBoard& board(int k = 0) { return card(k).board(); }
  // Puts the program's base_port on card 0 where the BIOS left it (no card_configure).
  void use_card_at_power_on();
  // Writes PCI_CONF.ADR in the current directory, or in the directory that stands for C:\ .
  void write_local_config(const std::string& text) const;
  void write_root_config(const std::string& text) const;

  // Virtual time since the bench began, less the cost of the port accesses: what the program
  // spent in delays.
  uint64_t delay_ms() const;

  test_support::ScratchDir dir;
  std::filesystem::path c_drive;
  std::unique_ptr<sim::Machine> machine;
};

using Trace = std::vector<sim::PortAccess>;

sim::PortAccess w(uint16_t port, uint16_t value);
sim::PortAccess r(uint16_t port, uint16_t value);
// Only the writes of a trace.
Trace writes(const Trace& trace);
// The values written to one port.
std::vector<uint16_t> written_to(const Trace& trace, uint16_t port);
// How many reads a trace has of one port.
size_t reads_of(const Trace& trace, uint16_t port);
// One select/release frame with its control bytes, as base+k writes.
Trace control_frame(uint16_t base, std::vector<uint16_t> bytes);

std::string screen_text(int column, int row, int length);

}  // namespace card_test
