// Two names exchanged again and again (renameat2 RENAME_EXCHANGE) on a thread of its own, for the
// tests of opens that must not be tricked by a name swapped between their check and their open;
// and a watch that tells whether a file was opened at all.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace report_test {

class NameSwapper {
 public:
  NameSwapper(std::filesystem::path a, std::filesystem::path b);
  // Stops, and leaves each name where it was at the start.
  ~NameSwapper();
  NameSwapper(const NameSwapper&) = delete;
  NameSwapper& operator=(const NameSwapper&) = delete;
  uint64_t swaps() const { return swaps_; }

 private:
  bool exchange() const;
  std::filesystem::path a_, b_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> swaps_{0};
  std::thread thread_;
};

// Counts the opens of one file (its inode, whatever its name becomes): open(2) for reading or
// writing counts, a look at it through O_PATH does not.
class OpenWatch {
 public:
  explicit OpenWatch(const std::filesystem::path& file);
  ~OpenWatch();
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  // The opens since the watch began; -1 when the watch could not be set.
  int opens() const;

 private:
  int fd_ = -1;
};

// The status of a run that had not ended within its bound, as timeout(1) has it.
constexpr int kHung = 124;

// Runs `argv` (the executable's path first) in `dir`, its standard output thrown away and its
// standard error appended to `err`; its exit status, or kHung when it has not ended within
// `bound` (it is killed then), or -1 when it could not start or was killed.
int run_bounded(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                const std::filesystem::path& err, std::chrono::seconds bound);

}  // namespace report_test
