// A run of another program with a bound on its time: a run that a FIFO would block must end the
// test, not hang it.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace report_test {

// The status of a run that had not ended within its bound, as timeout(1) has it.
constexpr int kHung = 124;

// Runs `argv` (the executable's path first) in `dir`, its standard output thrown away and its
// standard error appended to `err`; its exit status, or kHung when it has not ended within
// `bound` (it is killed then), or -1 when it could not start or was killed.
int run_bounded(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                const std::filesystem::path& err, std::chrono::seconds bound);

}  // namespace report_test
