// The race of a name swapped between a check and an open: a thread exchanges two entries of one
// directory (renameat2 RENAME_EXCHANGE) as fast as it can while the test opens one of the names,
// and inotify tells whether the hostile entry was ever opened (an O_PATH look is no open).
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace test_race {

// Swaps `a` and `b` in `dir` until stopped; counts the swaps done. Stopped, it leaves each name
// where it was at the start.
class Swapper {
 public:
  Swapper(std::string dir, std::string a, std::string b)
      : dir_(std::move(dir)), a_(std::move(a)), b_(std::move(b)), thread_([this] { run(); }) {}
  ~Swapper() {
    stop_ = true;
    thread_.join();
    if (swaps_ % 2 != 0) exchange();
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;
  long swaps() const { return swaps_; }
  // Until the first swap is done, so that the opens that follow meet the race; false when none
  // is done within `limit` (a file system without RENAME_EXCHANGE: see error()).
  bool wait_for_swaps(std::chrono::seconds limit = std::chrono::seconds(10)) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (swaps_ == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return swaps_ != 0;
  }
  // The errno of the last swap that failed, or 0.
  int error() const { return error_; }

 private:
  bool exchange() const {
    return ::renameat2(AT_FDCWD, (dir_ + "/" + a_).c_str(), AT_FDCWD, (dir_ + "/" + b_).c_str(),
                       RENAME_EXCHANGE) == 0;
  }
  void run() {
    while (!stop_) {
      if (exchange()) {
        ++swaps_;
      } else {
        error_ = errno;
      }
      // Lets the thread that opens go on where threads take turns (under valgrind).
      std::this_thread::yield();
    }
  }
  std::string dir_, a_, b_;
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::atomic<int> error_{0};
  std::thread thread_;
};

// Sees the opens of one file (a FIFO, a device node) by anyone, from the moment it is made.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        watch_(fd_ >= 0 ? ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) : -1) {}
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool watching() const { return watch_ >= 0; }
  // Whether the file was opened since the last call (inotify folds repeated events into one).
  bool opened() {
    bool seen = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) return seen;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_OPEN) != 0) seen = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_;
  int watch_;
};

}  // namespace test_race
