// The protocol monitors: what a device records, how the machine merges the devices' lists, and
// the summary that qrxsim prints and its tests read back.
#include "sim/core/protocol_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/protocol_summary.h"

namespace {

// The 1,500,000 ns on the virtual clock are 1.5 ms, which describe() prints as seconds with six
// decimals: 0.001500.
TEST(ProtocolMonitor, RecordsTimeDeviceRuleAndDetails) {
  sim::VirtualClock clock;
  sim::ProtocolMonitor drive(clock, "drive");
  clock.advance_ns(1'500'000);
  drive.record("command-while-busy", "command " + sim::hex_byte(0x20));
  ASSERT_EQ(drive.violations().size(), 1u);
  const sim::Violation& v = drive.violations()[0];
  EXPECT_EQ(v.at_ns, 1'500'000u);
  EXPECT_EQ(v.device, "drive");
  EXPECT_EQ(v.rule, "command-while-busy");
  EXPECT_EQ(v.details, "command 0x20");
  EXPECT_EQ(sim::describe(v), "0.001500 s drive command-while-busy: command 0x20");
}

// Details run from "0" to kKept + 4. The count takes in each record, but the list stops growing at
// kKept entries, so its last one is kKept - 1: later violations never push out the earliest.
TEST(ProtocolMonitor, KeepsTheFirstAndCountsTheRest) {
  sim::VirtualClock clock;
  sim::ProtocolMonitor drive(clock, "drive");
  for (size_t k = 0; k < sim::ProtocolMonitor::kKept + 5; ++k) {
    clock.advance_ns(1);
    drive.record("data-read-without-drq", std::to_string(k));
  }
  EXPECT_EQ(drive.count(), sim::ProtocolMonitor::kKept + 5);
  ASSERT_EQ(drive.violations().size(), sim::ProtocolMonitor::kKept);
  EXPECT_EQ(drive.violations().front().details, "0");
  EXPECT_EQ(drive.violations().back().details, std::to_string(sim::ProtocolMonitor::kKept - 1));
}

// At 10 ns the board records before the drive, yet the drive's entry must come first: equal times
// are ordered by place in the monitors array, not by order of recording.
TEST(ProtocolMonitor, DevicesMergeInTimeOrder) {
  sim::VirtualClock clock;
  sim::ProtocolMonitor drive(clock, "drive");
  sim::ProtocolMonitor board(clock, "board");
  clock.advance_ns(10);
  board.record("b", "first");
  drive.record("d", "same time, drive listed first");
  clock.advance_ns(10);
  drive.record("d", "third");
  clock.advance_ns(10);
  board.record("b", "fourth");
  const sim::ProtocolMonitor* monitors[] = {&drive, &board};
  const std::vector<sim::Violation> all = sim::merged_violations(monitors);
  std::vector<std::string> order;
  for (const sim::Violation& v : all) order.push_back(v.details);
  EXPECT_EQ(order, (std::vector<std::string>{"same time, drive listed first", "first", "third",
                                             "fourth"}));
  EXPECT_EQ(sim::violation_count(monitors), 4u);
}

TEST(ProtocolMonitor, SummaryListsTheFirstTenAndCountsTheRest) {
  std::vector<sim::Violation> first;
  for (int k = 0; k < 12; ++k) {
    // Entry k stands at k microseconds, so the tenth and last one listed is k = 9 at 0.000009 s,
    // and 12 - 10 leaves "2 more".
    first.push_back(sim::Violation{uint64_t(k) * 1000, "drive", "rule", std::to_string(k)});
  }
  const std::string summary = sim::violation_summary(12, first);
  EXPECT_EQ(summary.substr(0, summary.find('\n')), "protocol violations: 12");
  EXPECT_NE(summary.find("\n  0.000009 s drive rule: 9\n  ... and 2 more\n"), std::string::npos)
      << summary;
  // An eleventh entry's line would end in ": 10"; the heading ends in ": 12" and cannot match by
  // mistake.
  EXPECT_EQ(summary.find(": 10\n"), std::string::npos) << summary;
  EXPECT_EQ(sim::violation_summary(0, {}), "protocol violations: 0\n");
}

TEST(ProtocolSummary, ReadsTheCountOnlyFromItsOwnLine) {
  // The count must fill a line of its own: lines before or after it do no harm, but a quotation
  // inside another message or words after the number give no count at all, rather than 0.
  const struct {
    const char* text;
    std::optional<uint64_t> count;
  } cases[] = {
      {"simulated card time: 1.00 s\nprotocol violations: 0\n", 0},
      {"protocol violations: 3\n  0.1 s drive a: b\n", 3},
      {"simulated card time: 1.00 s\n", std::nullopt},
      {"qrxsim: it said 'protocol violations: 0'\n", std::nullopt},
      {"protocol violations: 0 or so\n", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(test_support::protocol_violations(c.text), c.count) << c.text;
  }
  EXPECT_TRUE(test_support::no_protocol_violations("protocol violations: 0\n"));
  EXPECT_FALSE(test_support::no_protocol_violations("protocol violations: 1\n"));
  // Output without a summary line does not pass as a run without violations.
  EXPECT_FALSE(test_support::no_protocol_violations(""));
}

}  // namespace
