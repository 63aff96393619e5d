// What the simulated devices refused: qrxsim's closing line "protocol violations: N" on standard
// error, read back by the tests that run the executable (every such run must show it, and with
// 0), and the rule ids of a machine's violations for the tests that run it in-process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/protocol_monitor.h"

namespace test_support {

// N from the line, or nothing when the line is missing (the run never got to its end).
std::optional<uint64_t> protocol_violations(const std::string& stderr_text);

// Success when the line says 0; otherwise a failure that quotes qrxsim's list.
::testing::AssertionResult no_protocol_violations(const std::string& stderr_text);

// The rule id of each violation, in order.
std::vector<std::string> rule_ids(const std::vector<sim::Violation>& violations);

}  // namespace test_support
