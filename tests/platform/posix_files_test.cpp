// The host file system that both backends share, run as whoever runs the tests (root, on the
// bench): what stands in an output file's or an input's place decides what is opened, and nothing
// a hostile user put there is followed, truncated or waited on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix_files.h"
#include "tests/support/swap_race.h"
#include "tests/support/test_backend.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

const std::string kVictim = "victim contents";

// Opens in the swap loop, each while the names change places: enough that a look by name
// followed by an open by name opens the FIFO at least once (it did in every try here).
constexpr int kSwapRuns = 20000;

// Device numbers of the kernel's null and zero devices.
constexpr int kMemMajor = 1, kNullMinor = 3, kZeroMinor = 5;

// Something planted at `at` (relative to the scratch directory); false when this machine cannot
// make it (a device node without the right to make one).
struct Planted {
  const char* name;
  std::function<bool(const ScratchDir& dir, const fs::path& at)> plant;
};

bool plant_device(const fs::path& at, int minor) {
  return mknod(at.c_str(), S_IFCHR | 0666, makedev(kMemMajor, minor)) == 0;
}

const std::vector<Planted>& hostile_entries() {
  static const std::vector<Planted> kEntries = {
      {"symlink to another file",
       [](const ScratchDir& dir, const fs::path& at) {
         dir.write("elsewhere/victim", kVictim);
         fs::create_symlink(dir.path() / "elsewhere/victim", at);
         return true;
       }},
      // A second name of another file: writing it would write that file.
      {"hard link to another file",
       [](const ScratchDir& dir, const fs::path& at) {
         dir.write("elsewhere/victim", kVictim);
         return link((dir.path() / "elsewhere/victim").c_str(), at.c_str()) == 0;
       }},
      {"dangling symlink",
       [](const ScratchDir& dir, const fs::path& at) {
         fs::create_directory(dir.path() / "elsewhere");
         fs::create_symlink(dir.path() / "elsewhere/made-through-the-link", at);
         return true;
       }},
      {"FIFO", [](const ScratchDir&, const fs::path& at) { return mkfifo(at.c_str(), 0666) == 0; }},
      {"character device",
       [](const ScratchDir&, const fs::path& at) { return plant_device(at, kNullMinor); }},
      {"directory", [](const ScratchDir&, const fs::path& at) { return fs::create_directory(at); }},
  };
  return kEntries;
}

// What the entry at `at` is, and for a link where it points and what that holds.
std::string describe(const ScratchDir& dir, const fs::path& at) {
  const fs::file_status link = fs::symlink_status(at);
  std::string text = std::to_string(static_cast<int>(link.type()));
  if (fs::is_symlink(link)) text += " -> " + fs::read_symlink(at).string();
  if (fs::exists(dir.path() / "elsewhere")) {
    for (const auto& e : fs::directory_iterator(dir.path() / "elsewhere")) {
      text += " | " + e.path().filename().string() + ": " +
              dir.read(("elsewhere" / e.path().filename()).string());
    }
  }
  return text;
}

TEST(PosixFiles, NothingButARegularFileIsCreatedInAnOutputFilesPlace) {
  for (const Planted& entry : hostile_entries()) {
    ScratchDir dir;
    fs::create_directory("defects");
    const fs::path at = dir.path() / "defects/sorted.txt";
    if (!entry.plant(dir, at)) {
      ADD_FAILURE() << entry.name << ": cannot be planted here";
      continue;
    }
    // A FIFO with a reader would take the bytes; with none, a blocking open would wait forever.
    const int reader = open(at.c_str(), O_RDONLY | O_NONBLOCK);
    const std::string before = describe(dir, at);

    platform::PosixFileSystem files;
    const int fd = files.create("defects/sorted.txt");
    EXPECT_LT(fd, 0) << entry.name << " was opened for writing";
    if (fd >= 0) {
      files.write(fd, "x", 1);
      files.close(fd);
    }
    EXPECT_EQ(describe(dir, at), before) << entry.name << " or what it points at was changed";
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere/made-through-the-link")) << entry.name;
    if (reader >= 0) close(reader);
  }
}

TEST(PosixFiles, AReadOnlyFileStaysEvenForRoot) {
  ScratchDir dir;
  dir.write("defects/sorted.bin", "earlier");
  chmod((dir.path() / "defects/sorted.bin").c_str(), 0444);
  platform::PosixFileSystem files;
  EXPECT_LT(files.create("defects/sorted.bin"), 0);
  EXPECT_LT(files.remove("defects/sorted.bin"), 0);
  EXPECT_EQ(dir.read("defects/sorted.bin"), "earlier");
}

TEST(PosixFiles, AnEarlierRegularFileIsEmptiedAndANewOneMade) {
  ScratchDir dir;
  dir.write("defects/defect.bin", "earlier, longer contents");
  platform::PosixFileSystem files;
  for (const char* name : {"defects/defect.bin", "defects/defect.txt"}) {
    const int fd = files.create(name);
    ASSERT_GE(fd, 0) << name;
    EXPECT_EQ(files.write(fd, "new", 3), 3);
    EXPECT_EQ(files.close(fd), 0);
    EXPECT_EQ(dir.read(name), "new") << name;
  }
}

TEST(PosixFiles, TheDefectsDirectoryMayBeASymlinkToAnotherDisk) {
  ScratchDir dir;
  fs::create_directory("other-disk");
  fs::create_directory_symlink(dir.path() / "other-disk", "defects");
  platform::PosixFileSystem files;
  const int fd = files.create("defects/defect.bin");
  ASSERT_GE(fd, 0);
  files.write(fd, "bin", 3);
  files.close(fd);
  EXPECT_EQ(dir.read("other-disk/defect.bin"), "bin");
  EXPECT_EQ(files.remove("defects/defect.bin"), 0);
  EXPECT_FALSE(fs::exists("other-disk/defect.bin"));
}

TEST(PosixFiles, RemovingASymlinkRemovesTheLinkAlone) {
  ScratchDir dir;
  dir.write("elsewhere/victim", kVictim);
  fs::create_directory("defects");
  fs::create_symlink(dir.path() / "elsewhere/victim", "defects/defect.dft");
  platform::PosixFileSystem files;
  EXPECT_EQ(files.remove("defects/defect.dft"), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status("defects/defect.dft")));
  EXPECT_EQ(dir.read("elsewhere/victim"), kVictim);
}

TEST(PosixFiles, AnInputIsOpenedOnlyWhenItIsARegularFile) {
  struct Input {
    const char* name;
    std::function<bool(const fs::path&)> plant;
  };
  const Input inputs[] = {
      // Held open for reading and writing by the test, so that even a blocking open returns.
      {"FIFO", [](const fs::path& at) { return mkfifo(at.c_str(), 0666) == 0; }},
      {"character device", [](const fs::path& at) { return plant_device(at, kZeroMinor); }},
      {"directory", [](const fs::path& at) { return fs::create_directory(at); }},
  };
  for (const Input& input : inputs) {
    ScratchDir dir;
    const fs::path at = dir.path() / "PCI_CONF.ADR";
    if (!input.plant(at)) {
      ADD_FAILURE() << input.name << ": cannot be planted here";
      continue;
    }
    const int both_ends = open(at.c_str(), O_RDWR | O_NONBLOCK);
    platform::PosixFileSystem files;
    const int fd = files.open_read("PCI_CONF.ADR");
    EXPECT_LT(fd, 0) << input.name << " was opened as an input";
    if (fd >= 0) files.close(fd);
    if (both_ends >= 0) close(both_ends);
  }
  ScratchDir dir;
  dir.write("real.adr", "[VEK_50]");
  fs::create_symlink("real.adr", "PCI_CONF.ADR");
  platform::PosixFileSystem files;
  const int fd = files.open_read("PCI_CONF.ADR");
  ASSERT_GE(fd, 0) << "a link to a regular file is read";
  char buffer[16];
  EXPECT_EQ(files.read(fd, buffer, sizeof buffer), 8);
  files.close(fd);
}

// PCI_CONF.ADR and an earlier output change places with a FIFO, or a link to one, again and again
// while the program opens them: each open gives the regular file or fails, and the FIFO, held
// open by a reader so that an open of it would not fail, is never opened.
TEST(PosixFiles, ANameSwappedForAFifoWhileItIsOpenedNeverOpensTheFifo) {
  const struct {
    const char* name;
    const char* entry;
    const char* hostile;
    std::function<int(platform::PosixFileSystem&, const char*)> open;
  } cases[] = {
      {"configuration and a FIFO", "PCI_CONF.ADR", "fifo",
       [](platform::PosixFileSystem& files, const char* name) { return files.open_read(name); }},
      {"configuration and a link to a FIFO", "PCI_CONF.ADR", "link",
       [](platform::PosixFileSystem& files, const char* name) { return files.open_read(name); }},
      {"output and a FIFO", "defect.txt", "fifo",
       [](platform::PosixFileSystem& files, const char* name) { return files.create(name); }},
      {"output and a link to a FIFO", "defect.txt", "link",
       [](platform::PosixFileSystem& files, const char* name) { return files.create(name); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write(c.entry, "[VEK_50]");
    ASSERT_EQ(mkfifo("fifo", 0666), 0);
    ASSERT_EQ(symlink("fifo", "link"), 0);
    const int reader = open("fifo", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    test_race::OpenWatch watch((dir.path() / "fifo").string());
    ASSERT_TRUE(watch.watching());
    platform::PosixFileSystem files;
    int opened = 0;
    {
      test_race::Swapper swapper(dir.path().string(), c.entry, c.hostile);
      ASSERT_TRUE(swapper.wait_for_swaps()) << "no swap: " << std::strerror(swapper.error());
      for (int run = 0; run < kSwapRuns; ++run) {
        const int fd = c.open(files, c.entry);
        if (fd < 0) continue;
        struct stat st;
        EXPECT_TRUE(fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) << "run " << run;
        ++opened;
        files.close(fd);
      }
    }
    EXPECT_FALSE(watch.opened()) << opened << " of " << kSwapRuns << " opened the regular file";
    close(reader);
  }
}

}  // namespace
