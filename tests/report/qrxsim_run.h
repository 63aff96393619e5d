// Runs of the program on the simulated machine for qrxreport's tests: qrxsim in a directory of
// its own, on a drive holding the test's records.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/report/log_fixture.h"

namespace report_test {

// The executables under test: QRX_QRXSIM and QRX_QRXREPORT from the environment when set, else
// the ones this build made.
std::string qrxsim_executable();
std::string qrxreport_executable();

// The model and serial the runs' drive reports, which IDENTIFY DEVICE pads.
constexpr const char* kSimModel = "FIXTURE DRIVE MODEL";
constexpr const char* kSimSerial = "FX123456";

// Runs the program in `dir` (its defects directory made first) on a drive holding `records`, or
// on the built-in sample log when `records` is null, with qrxsim's `options` added; the run must
// end with `status`. Fatal test failures when it does not.
void run_qrxsim(const std::filesystem::path& dir, const std::vector<FixtureRecord>* records,
                const std::string& options = "", int status = 0);

}  // namespace report_test
