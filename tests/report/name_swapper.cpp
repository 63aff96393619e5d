/*
 * Provides the helpers for tests about how files are opened. One thread keeps exchanging two names
 * while a test starts runs, an inotify descriptor gathers the opens of one file, and a child
 * process is run under a time limit. The swapping thread and its owner share an atomic stop flag
 * and a swap counter, which the destructor reads after joining the thread.
 */
#include "tests/report/name_swapper.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

namespace report_test {

NameSwapper::NameSwapper(std::filesystem::path a, std::filesystem::path b)
    : a_(std::move(a)), b_(std::move(b)) {
  thread_ = std::thread([this] {
    while (!stop_ && exchange()) {
      ++swaps_;
      // Lets the thread that starts the runs go on where threads take turns (under valgrind).
      std::this_thread::yield();
    }
  });
}

NameSwapper::~NameSwapper() {
  stop_ = true;
  thread_.join();
  // The counter holds successful exchanges alone, so an odd value such as 7 means the names are
  // still crossed, and one more exchange puts them back.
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
      // Records vary in length: the header is followed by len bytes of name. With len 0, a read of
      // three headers' size gives three events.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

int run_bounded(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                const std::filesystem::path& err, std::chrono::seconds bound) {
  // How often the child's end is looked for: short beside any run, long beside a system call.
  constexpr std::chrono::milliseconds kPoll{5};
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order they are added, so a relative `err` is resolved inside `dir`.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child, which would otherwise stay a zombie.
      waitpid(pid, &status, 0);
      return kHung;
    }
    std::this_thread::sleep_for(kPoll);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace report_test
