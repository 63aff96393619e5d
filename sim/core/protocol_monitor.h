// What a simulated device refuses: each device that checks the host's register traffic against
// its protocol owns a ProtocolMonitor and records every breach of a rule at the moment it
// notices it. A breach does not stop the run; the device goes on as the real one would (it
// ignores the access, or answers as its rule says), and the machine reports the list at the end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/virtual_clock.h"

namespace sim {

struct Violation {
  uint64_t at_ns = 0;   // virtual time when the device noticed it
  std::string device;   // "drive", "board", "card"
  std::string rule;     // a stable kebab-case id, e.g. "command-while-busy"
  std::string details;  // the registers and values involved, as text
};

class ProtocolMonitor {
 public:
  // A faulty host may repeat a breach millions of times (say, once per data word); beyond this
  // many only the count goes on, so that memory stays bounded.
  static constexpr size_t kKept = 1000;

  ProtocolMonitor(const VirtualClock& clock, std::string device)
      : clock_(clock), device_(std::move(device)) {}

  void record(std::string_view rule, std::string details);

  // The first kKept violations, in the order recorded (which is time order).
  const std::vector<Violation>& violations() const { return kept_; }
  uint64_t count() const { return count_; }

 private:
  const VirtualClock& clock_;
  std::string device_;
  std::vector<Violation> kept_;
  uint64_t count_ = 0;
};

// "0x5A" and "0x01E8": register values in the details.
std::string hex_byte(uint8_t value);
std::string hex_word(uint16_t value);

// The violations of all `monitors`, merged in time order (ties keep the monitors' order).
std::vector<Violation> merged_violations(std::span<const ProtocolMonitor* const> monitors);
uint64_t violation_count(std::span<const ProtocolMonitor* const> monitors);

// One line, without its line end: "12.345678 s drive command-while-busy: status 0xD0 ...".
std::string describe(const Violation& violation);

// What qrxsim prints at the end of every run: "protocol violations: N", then the first
// `shown` of them one to a line, indented, and "... and K more" when there were more.
std::string violation_summary(uint64_t count, const std::vector<Violation>& first,
                              size_t shown = 10);

}  // namespace sim
