/*
 * Finds the closing count that qrxsim prints on standard error and turns it into a test result.
 * The assertion is built on the parser: a count of zero passes, while a higher count and a missing
 * line each fail with a message of their own. The rule id listing stands apart and works on
 * violations held in memory.
 */
#include "tests/support/protocol_summary.h"

#include <cstdlib>

namespace test_support {

namespace {
const std::string kSummary = "protocol violations: ";
}

std::optional<uint64_t> protocol_violations(const std::string& stderr_text) {
  // At the start of a line, so that a quoted text elsewhere cannot pass for it.
  size_t at = stderr_text.rfind("\n" + kSummary);
  // With "x\nprotocol violations: 3\n" the search stops at index 1, the line break, so one step on
  // is the line's start. The prefix has 21 characters, which puts the digits at 23.
  if (at != std::string::npos) {
    ++at;
  } else if (stderr_text.rfind(kSummary, 0) == 0) {
    // A text that begins with the summary has no line break before it, so the search above misses
    // it.
    at = 0;
  } else {
    return std::nullopt;
  }
  const char* digits = stderr_text.c_str() + at + kSummary.size();
  char* end = nullptr;
  const uint64_t count = std::strtoull(digits, &end, 10);
  // The line break must follow the digits at once: a line cut short or with other text after the
  // number counts as missing, not as a smaller count.
  if (end == digits || *end != '\n') return std::nullopt;
  return count;
}

::testing::AssertionResult no_protocol_violations(const std::string& stderr_text) {
  const std::optional<uint64_t> count = protocol_violations(stderr_text);
  // An empty optional never equals 0, so a missing line fails here too.
  if (count == 0u) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << (count ? "the simulated devices refused the program's traffic"
                   : "no \"protocol violations: N\" line")
         << "; qrxsim's standard error:\n"
         << stderr_text;
}

std::vector<std::string> rule_ids(const std::vector<sim::Violation>& violations) {
  std::vector<std::string> ids;
  for (const sim::Violation& v : violations) ids.push_back(v.rule);
  return ids;
}

}  // namespace test_support
