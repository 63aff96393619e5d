#include "tests/report/name_swapper.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>

namespace report_test {

NameSwapper::NameSwapper(std::filesystem::path a, std::filesystem::path b)
    : a_(std::move(a)), b_(std::move(b)) {
  thread_ = std::thread([this] {
    while (!stop_ && exchange()) ++swaps_;
  });
}

NameSwapper::~NameSwapper() {
  stop_ = true;
  thread_.join();
  if (swaps_ % 2 != 0) exchange();
}

bool NameSwapper::exchange() const {
  return syscall(SYS_renameat2, AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0;
}

OpenWatch::OpenWatch(const std::filesystem::path& file) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0 && inotify_add_watch(fd_, file.c_str(), IN_OPEN) < 0) {
    close(fd_);
    fd_ = -1;
  }
}

OpenWatch::~OpenWatch() {
  if (fd_ >= 0) close(fd_);
}

int OpenWatch::opens() const {
  if (fd_ < 0) return -1;
  int count = 0;
  alignas(inotify_event) std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n <= 0) return count;  // EAGAIN: every event is read
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      if ((event->mask & IN_OPEN) != 0) ++count;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace report_test
