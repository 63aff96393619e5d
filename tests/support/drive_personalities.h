// The drives a test runs on in turn: the default drive, then each drive personality of the table,
// by name ("default" for the default).
#pragma once

#include <string>
#include <vector>

#include "sim/personalities.h"

namespace test_support {

inline std::vector<std::string> drive_names() {
  std::vector<std::string> names = {"default"};
  for (const sim::Personality& p : sim::personalities()) {
    if (p.device == sim::PersonalityOf::kDrive) names.push_back(p.name);
  }
  return names;
}

// The machine's options as the named drive has them.
inline sim::MachineOptions options_of(const std::string& drive) {
  sim::MachineOptions options;
  if (drive != "default") sim::find_personality(drive)->apply(options);
  return options;
}

// A drive's name as a test's name may hold it: "ata-fast" as "ata_fast".
inline std::string test_name_of(std::string drive) {
  for (char& ch : drive) {
    if (ch == '-') ch = '_';
  }
  return drive;
}

}  // namespace test_support
