// The fuzzers' command line made absolute before they change into their scratch directory, and an
// input that cannot be read refused with its reason.
#include "fuzz/fuzzer_inputs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_backend.h"

namespace {

namespace fs = std::filesystem;

// resolve_inputs on `arguments` (the program's name first), and what it made of them.
std::vector<std::string> resolved(std::vector<std::string> arguments) {
  std::vector<char*> pointers;
  for (std::string& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  int argc = static_cast<int>(arguments.size());
  char** argv = pointers.data();
  fuzz::resolve_inputs(&argc, &argv);
  return std::vector<std::string>(argv, argv + argc);
}

class FuzzerInputs : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(here() / "corpus" / "fuzz_config");
    std::ofstream(here() / "seed.adr") << "[VEK_50]\r\n";
  }
  // The scratch directory, which is the current one, as the process sees it.
  fs::path here() const { return fs::current_path(); }
  test_support::ScratchDir scratch_;
};

TEST_F(FuzzerInputs, PathsBecomeAbsoluteAndOtherArgumentsStayAsTheyAre) {
  const std::string at = here().string() + "/";
  const std::vector<std::string> got = resolved({
      "fuzz_config",
      "corpus/fuzz_config",
      "./seed.adr",
      at + "seed.adr",
      "-runs=20",
      "-max_len=4096",
      "-artifact_prefix=artifacts/config-",
      "-exact_artifact_path=crash.bin",
      "-dict=words.dict",
      "-seed_inputs=seed.adr,corpus/one,/elsewhere/two",
      "-seed_inputs=@list.txt",
  });
  const std::vector<std::string> want = {
      "fuzz_config",  // the program's own name is not an input
      at + "corpus/fuzz_config",
      at + "./seed.adr",
      at + "seed.adr",
      "-runs=20",
      "-max_len=4096",
      "-artifact_prefix=" + at + "artifacts/config-",
      "-exact_artifact_path=" + at + "crash.bin",
      "-dict=" + at + "words.dict",
      "-seed_inputs=" + at + "seed.adr," + at + "corpus/one,/elsewhere/two",
      "-seed_inputs=@" + at + "list.txt",
  };
  EXPECT_EQ(got, want);
}

TEST_F(FuzzerInputs, AnInputThatCannotBeReadIsSaidAndEndsTheProcess) {
  struct Case {
    const char* input;
    const char* reason;
  };
  std::vector<Case> cases = {{"missing.adr", "No such file or directory"},
                             {"corpus/missing", "No such file or directory"}};
  // Root reads whatever the mode says.
  if (geteuid() != 0) {
    std::ofstream(here() / "locked.adr") << "x";
    fs::permissions(here() / "locked.adr", fs::perms::none);
    cases.push_back({"locked.adr", "Permission denied"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string said = "qrx fuzz: cannot read the input " + here().string() + "/" + c.input +
                             ": " + c.reason + "\n";
    EXPECT_EXIT(resolved({"fuzz_conversion", "seed.adr", c.input}), testing::ExitedWithCode(1),
                testing::HasSubstr(said));
  }
}

}  // namespace
