/*
 * Builds a drive image from a test's records, then runs the simulator through a shell in the
 * test's directory and checks its exit status. The fixed date and time equal the defaults of
 * FixtureRun, so a rendered run and a simulated one can carry the same stamp.
 */
#include "tests/report/qrxsim_run.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/drive/log_image.h"
#include "tests/report/command_runner.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

std::string executable(const char* variable, const char* built) {
  const char* path = std::getenv(variable);
  // A variable that is set but empty counts as unset.
  return path != nullptr && *path != '\0' ? path : built;
}

}  // namespace

std::string qrxsim_executable() {
  return executable("QRX_QRXSIM", QRX_QRXSIM_BUILT);
}

std::string qrxreport_executable() {
  return executable("QRX_QRXREPORT", QRX_QRXREPORT_BUILT);
}

void run_qrxsim(const fs::path& dir, const std::vector<FixtureRecord>* records,
                const std::string& options, int status) {
  fs::create_directories(dir / "defects");
  std::string image_option;
  if (records != nullptr) {
    sim::LogImageBuilder image;
    image.marker(sim::LogImageBuilder::kStateRecorded, sim::LogImageBuilder::kStepAllPassed);
    for (const FixtureRecord& r : *records) image.add(r.lba, r.step, r.other);
    const std::string image_path = (dir / "drive.img").string();
    ASSERT_TRUE(sim::write_image_file(image_path, image.build()));
    image_option = " --image " + shell_quoted(image_path);
  }
  // The redirection takes effect after the cd, so qrxsim.out lands in `dir`, where the failure
  // message below reads it.
  const std::string command = "cd " + shell_quoted(dir.string()) + " && timeout 600 " +
                              shell_quoted(qrxsim_executable()) + " --headless --keys esc,esc" +
                              image_option + " --model " + shell_quoted(kSimModel) + " --serial " +
                              shell_quoted(kSimSerial) + " --date 2004-02-03 --time 09:05:07 " +
                              options + " > qrxsim.out 2>&1";
  ASSERT_EQ(run_shell(command), status) << command << "\n" << read_bytes(dir / "qrxsim.out");
}

}  // namespace report_test
