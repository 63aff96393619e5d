#include "tests/card/card_bench.h"

#include <cstdio>
#include <fstream>

#include "card/task_file.h"
#include "platform/backend.h"

namespace sim {
void PrintTo(const PortAccess& access, std::ostream* out) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%u %04X=%02X",
                access.dir == PortAccess::Dir::kRead ? "R" : "W", access.width, access.port,
                access.value);
  *out << text;
}
}  // namespace sim

namespace card_test {

CardBench::CardBench(sim::MachineOptions options, bool install) {
  c_drive = dir.path() / "c-drive";
  std::filesystem::create_directories(c_drive);
  options.c_drive_dir = c_drive.string();
  // An installed machine traces its ports whatever the caller's options say; one that is not
  // installed keeps the caller's choice.
  options.trace_ports = options.trace_ports || install;
  machine = std::make_unique<sim::Machine>(options);
  if (install) machine->install();
}

void CardBench::use_card_at_power_on() {
  task_file_ports.base_port = card().task_file_base();
}

void CardBench::write_local_config(const std::string& text) const {
  dir.write("PCI_CONF.ADR", text);
}

void CardBench::write_root_config(const std::string& text) const {
  std::ofstream(c_drive / "PCI_CONF.ADR", std::ios::binary) << text;
}

uint64_t CardBench::delay_ms() const {
  const uint64_t ports_ns = machine->bus.access_count() * sim::VirtualClock::kPortAccessNs;
  const uint64_t delays_ns = machine->clock.now_ns() - ports_ns;
  // A remainder would mean that time passed which neither the port accesses nor whole-millisecond
  // delays account for, and the division below would hide it.
  EXPECT_EQ(delays_ns % 1'000'000, 0u) << "delays are whole milliseconds";
  return delays_ns / 1'000'000;
}

sim::PortAccess w(uint16_t port, uint16_t value) {
  return sim::PortAccess{sim::PortAccess::Dir::kWrite, 8, port, value};
}

sim::PortAccess r(uint16_t port, uint16_t value) {
  return sim::PortAccess{sim::PortAccess::Dir::kRead, 8, port, value};
}

Trace writes(const Trace& trace) {
  Trace out;
  for (const sim::PortAccess& a : trace) {
    if (a.dir == sim::PortAccess::Dir::kWrite) out.push_back(a);
  }
  return out;
}

std::vector<uint16_t> written_to(const Trace& trace, uint16_t port) {
  std::vector<uint16_t> out;
  for (const sim::PortAccess& a : writes(trace)) {
    if (a.port == port) out.push_back(a.value);
  }
  return out;
}

size_t reads_of(const Trace& trace, uint16_t port) {
  size_t n = 0;
  for (const sim::PortAccess& a : trace) {
    n += a.dir == sim::PortAccess::Dir::kRead && a.port == port ? 1 : 0;
  }
  return n;
}

Trace control_frame(uint16_t base, std::vector<uint16_t> bytes) {
  // The select and release writes go to the device register and enclose the control bytes, so an
  // empty list still gives two writes.
  Trace out{w(base + kDev, kSelect)};
  for (uint16_t b : bytes) out.push_back(w(base + kCtl, b));
  out.push_back(w(base + kDev, kRelease));
  return out;
}

std::string screen_text(int column, int row, int length) {
  return platform::screen().text(column, row, length);
}

}  // namespace card_test
