// Opening only the file that was looked at: a table of what may stand in an entry's place, each
// under each rule, and the name swapped for a FIFO or a link to one while it is opened.
#include "platform/checked_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/swap_race.h"
#include "tests/support/test_backend.h"

namespace {

namespace fs = std::filesystem;
using platform::Links;
using platform::OpenRule;
using test_support::ScratchDir;

constexpr OpenRule kFollow = {Links::kFollow, false, false};
constexpr OpenRule kNoLink = {Links::kRefuse, false, false};
constexpr OpenRule kOutput = {Links::kRefuse, true, false};
constexpr OpenRule kImage = {Links::kFollow, false, true};
constexpr int kOpened = 0;  // the outcome of an open that succeeds
// Device numbers of the kernel's null device, and of the first loop device.
constexpr int kMemMajor = 1, kNullMinor = 3;
constexpr int kLoopMajor = 7, kLoopMinor = 0;
// Opens in the swap loop, each while the names change places: enough that a look by name
// followed by an open by name opens the FIFO at least once.
constexpr int kSwapRuns = 20000;

// The outcome of open_checked: kOpened, or its errno.
int outcome(const char* name, int flags, const OpenRule& rule) {
  struct stat st;
  const int fd = platform::open_checked(AT_FDCWD, name, flags, rule, &st);
  if (fd < 0) return errno;
  const bool regular_or_block = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
  ::close(fd);
  return regular_or_block ? kOpened : -1;
}

struct Entry {
  const char* name;
  // Makes `entry` in the scratch directory; false when this machine cannot (a device node
  // without the right to make one).
  std::function<bool()> plant;
  int follow, no_link, output, image;  // the outcome under each rule
};

bool plant_file() {
  std::FILE* f = std::fopen("target", "w");
  return f != nullptr && std::fclose(f) == 0;
}

TEST(CheckedOpen, OpensOnlyWhatTheRuleAllows) {
  const Entry entries[] = {
      {"regular file", [] { return plant_file() && ::rename("target", "entry") == 0; }, kOpened,
       kOpened, kOpened, kOpened},
      {"symlink to a regular file",
       [] { return plant_file() && ::symlink("target", "entry") == 0; }, kOpened, ELOOP, ELOOP,
       kOpened},
      {"second hard link", [] { return plant_file() && ::link("target", "entry") == 0; }, kOpened,
       kOpened, EMLINK, kOpened},
      {"FIFO", [] { return ::mkfifo("entry", 0666) == 0; }, EINVAL, EINVAL, EINVAL, EINVAL},
      {"symlink to a FIFO",
       [] { return ::mkfifo("target", 0666) == 0 && ::symlink("target", "entry") == 0; }, EINVAL,
       ELOOP, ELOOP, EINVAL},
      {"character device",
       [] { return ::mknod("entry", S_IFCHR | 0666, makedev(kMemMajor, kNullMinor)) == 0; }, EINVAL,
       EINVAL, EINVAL, EINVAL},
      {"block device",
       [] { return ::mknod("entry", S_IFBLK | 0600, makedev(kLoopMajor, kLoopMinor)) == 0; },
       EINVAL, EINVAL, EINVAL, kOpened},
      {"directory", [] { return ::mkdir("entry", 0755) == 0; }, EINVAL, EINVAL, EINVAL, EINVAL},
      {"dangling symlink", [] { return ::symlink("nowhere", "entry") == 0; }, ENOENT, ELOOP, ELOOP,
       ENOENT},
      {"nothing", [] { return true; }, ENOENT, ENOENT, ENOENT, ENOENT},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    ScratchDir dir;
    if (!e.plant()) {
      // Making device nodes needs root; the rest can always be made.
      EXPECT_NE(std::string(e.name).find("device"), std::string::npos) << std::strerror(errno);
      continue;
    }
    const int image_got = outcome("entry", O_RDONLY, kImage);
    // A block device is reopened: one with no driver behind it (no loop device 0) fails there.
    const bool no_such_device = image_got == ENXIO || image_got == ENODEV;
    if (e.image != kOpened || !no_such_device) {
      EXPECT_EQ(image_got, e.image) << "as an image";
    }
    EXPECT_EQ(outcome("entry", O_RDONLY, kFollow), e.follow) << "as an input";
    EXPECT_EQ(outcome("entry", O_RDONLY, kNoLink), e.no_link) << "with no link allowed";
    EXPECT_EQ(outcome("entry", O_WRONLY, kOutput), e.output) << "as an output";
  }
}

TEST(CheckedOpen, RefusesAnEmptyNameAndACreatingOpen) {
  ScratchDir dir;
  ASSERT_TRUE(plant_file());
  EXPECT_EQ(outcome("", O_RDONLY, kFollow), EINVAL);
  EXPECT_EQ(outcome("target", O_WRONLY | O_CREAT, kOutput), EINVAL);
  EXPECT_EQ(platform::open_checked(AT_FDCWD, nullptr, O_RDONLY, kFollow), -1);
}

// The name changes places with a FIFO, or with a link to one, again and again while it is
// opened: every open gives the regular file or fails, none waits, and the FIFO is never opened.
TEST(CheckedOpen, ANameSwappedForAFifoNeverOpensTheFifo) {
  const struct {
    const char* name;
    const char* hostile;  // what changes places with the regular file
    OpenRule rule;
    int flags;
  } cases[] = {
      {"FIFO, input", "fifo", kFollow, O_RDONLY},
      {"link to a FIFO, input", "link", kFollow, O_RDONLY},
      {"FIFO, output", "fifo", kOutput, O_WRONLY},
      {"link to a FIFO, output", "link", kOutput, O_WRONLY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_TRUE(plant_file());
    ASSERT_EQ(::mkfifo("fifo", 0666), 0);
    ASSERT_EQ(::symlink("fifo", "link"), 0);
    test_race::OpenWatch watch((dir.path() / "fifo").string());
    ASSERT_TRUE(watch.watching());
    int opened = 0, refused = 0;
    long swaps = 0;
    {
      test_race::Swapper swapper(dir.path().string(), "target", c.hostile);
      ASSERT_TRUE(swapper.wait_for_swaps()) << "no swap: " << std::strerror(swapper.error());
      for (int run = 0; run < kSwapRuns; ++run) {
        const int got = outcome("target", c.flags, c.rule);
        ASSERT_TRUE(got == kOpened || got == EINVAL || got == ELOOP)
            << "run " << run << ": " << std::strerror(got);
        (got == kOpened ? opened : refused)++;
      }
      swaps = swapper.swaps();
    }
    EXPECT_FALSE(watch.opened()) << opened << " opened, " << refused << " refused, " << swaps
                                 << " swaps";
  }
}

}  // namespace
