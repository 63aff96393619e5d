// The whole program in-process on each personality of the card and its board: the clean
// conversion of the sample log gives the same five files as on the default machine, with no
// violation and no mismatch of the configuration. On the latch-only board it does not yet: the
// program's timed waits there are as long as its timer's units say, and the drive's sector comes
// later than the one unit the program waits after a command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "app/program.h"
#include "platform/process_state.h"
#include "sim/board/card_personalities.h"
#include "sim/machine.h"
#include "sim/drive/sample_log.h"
#include "tests/support/protocol_summary.h"

namespace {

namespace fs = std::filesystem;
namespace personality = sim::card_personality;

constexpr const char* kFiles[] = {"defect.bin", "defect.txt", "sorted.txt", "sorted.bin",
                                  "defect.dft"};

struct Outcome {
  int status = -1;
  std::map<std::string, std::string> files;
  std::vector<std::string> violations;
  std::vector<std::string> mismatches;
};

// Runs the program on a machine with `apply` made to the default options, in a directory of its
// own that holds an empty defects.
Outcome run_on(void (*apply)(sim::MachineOptions&)) {
  char name[] = "/tmp/qrx_personality_XXXXXX";
  EXPECT_NE(mkdtemp(name), nullptr);
  const fs::path dir = name;
  fs::create_directory(dir / "defects");
  const fs::path before = fs::current_path();
  fs::current_path(dir);

  sim::MachineOptions options;
  options.fixed_date = true;
  options.fixed_time = true;
  options.calendar = {2004, 2, 3, 9, 5, 7, 0};
  options.drive.image = sim::sample_log_image();
  options.board.record_control_bytes = false;
  if (apply != nullptr) apply(options);
  sim::Machine machine(options);
  const sim::RunResult result = machine.run([] {
    program_reset();
    program_main("qrxsim");
  });
  platform::close_all_files();

  Outcome run;
  run.status = result.ended ? result.status : -1;
  for (const char* file : kFiles) {
    std::ifstream in(dir / "defects" / file, std::ios::binary);
    run.files[file].assign(std::istreambuf_iterator<char>(in), {});
  }
  run.violations = test_support::rule_ids(machine.violations());
  run.mismatches = test_support::rule_ids(machine.configuration_mismatches());
  fs::current_path(before);
  fs::remove_all(dir);
  return run;
}

struct PersonalityCase {
  const char* name;
  void (*apply)(sim::MachineOptions&);
};
void PrintTo(const PersonalityCase& c, std::ostream* out) {
  *out << c.name;
}

class CardPersonality : public ::testing::TestWithParam<PersonalityCase> {};

TEST_P(CardPersonality, TheCleanConversionGivesTheDefaultsFilesWithoutViolation) {
  const Outcome usual = run_on(nullptr);
  ASSERT_EQ(usual.status, 0);
  ASSERT_FALSE(usual.files.at("defect.dft").empty());

  const Outcome run = run_on(GetParam().apply);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.violations.size(), 0u) << run.violations.front();
  EXPECT_EQ(run.mismatches.size(), 0u) << run.mismatches.front();
  // Compared whole, but not shown: a file is some kilobytes.
  for (const char* file : kFiles) EXPECT_TRUE(run.files.at(file) == usual.files.at(file)) << file;
}

INSTANTIATE_TEST_SUITE_P(
    Personalities, CardPersonality,
    ::testing::Values(PersonalityCase{personality::kCountFrozen, personality::count_frozen},
                      PersonalityCase{personality::kLatchOnly, personality::latch_only},
                      PersonalityCase{personality::kBoardFast, personality::board_fast},
                      PersonalityCase{personality::kBoardSlow, personality::board_slow},
                      PersonalityCase{personality::kBiosUnassigned, personality::bios_unassigned}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name) ch = ch == '-' ? '_' : ch;
      return name;
    });

}  // namespace
