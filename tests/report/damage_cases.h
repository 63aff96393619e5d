// A run with repeats, keys holding 0xFF and LBAs above 2^32, and damaged copies of its files,
// each with the findings it must draw. Used on hand-made files and on qrxsim's output alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/report/log_fixture.h"

namespace report_test {

// Seven records whose keys sort to 00000005, 00000010, 000100FF, 000100FF, 12345678.
std::vector<FixtureRecord> base_records();

struct DamageCase {
  const char* name;
  const char* file;
  std::function<void(std::string& bytes)> damage;
  std::vector<std::string> findings;  // every finding line, in order
};

const std::vector<DamageCase>& damage_cases();

}  // namespace report_test
