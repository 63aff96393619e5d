/*
 * Collects protocol breaches per device and turns them into the report text. Each monitor stamps a
 * breach with virtual time and keeps a bounded list beside a full count; the free functions merge
 * the lists, add up the counts and format both.
 */
#include "sim/core/protocol_monitor.h"

#include <algorithm>
#include <cstdio>

namespace sim {

void ProtocolMonitor::record(std::string_view rule, std::string details) {
  // Counted before the limit is tested, so the total stays right once details are dropped.
  ++count_;
  if (kept_.size() < kKept) {
    kept_.push_back(Violation{clock_.now_ns(), device_, std::string(rule), std::move(details)});
  }
}

std::string hex_byte(uint8_t value) {
  // Eight bytes hold the longest text here, six characters and the terminating zero.
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

std::string hex_word(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

std::vector<Violation> merged_violations(std::span<const ProtocolMonitor* const> monitors) {
  std::vector<Violation> all;
  for (const ProtocolMonitor* monitor : monitors) {
    all.insert(all.end(), monitor->violations().begin(), monitor->violations().end());
  }
  // Needs a stable sort: breaches at the same virtual time keep the order of the monitors.
  std::stable_sort(all.begin(), all.end(),
                   [](const Violation& a, const Violation& b) { return a.at_ns < b.at_ns; });
  return all;
}

uint64_t violation_count(std::span<const ProtocolMonitor* const> monitors) {
  uint64_t count = 0;
  for (const ProtocolMonitor* monitor : monitors) count += monitor->count();
  return count;
}

std::string describe(const Violation& violation) {
  constexpr double kNsPerSecond = 1e9;
  char when[32];
  std::snprintf(when, sizeof when, "%.6f s", static_cast<double>(violation.at_ns) / kNsPerSecond);
  return std::string(when) + " " + violation.device + " " + violation.rule + ": " +
         violation.details;
}

std::string violation_summary(uint64_t count, const std::vector<Violation>& first, size_t shown) {
  std::string text = "protocol violations: " + std::to_string(count) + "\n";
  // `count` can exceed the list's size: with 1500 counted, 1000 kept and 10 shown, the last line
  // says 1490 more.
  const size_t listed = std::min(shown, first.size());
  for (size_t k = 0; k < listed; ++k) text += "  " + describe(first[k]) + "\n";
  if (count > listed) text += "  ... and " + std::to_string(count - listed) + " more\n";
  return text;
}

}  // namespace sim
