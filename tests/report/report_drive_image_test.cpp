// qrxsim's drive on images that are not small regular files: a block device, whose size only the
// kernel knows, and a sparse file of more than 2^32 sectors. Either holds the same log as a small
// image file, and the run reads the same records from it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/drive/log_image.h"
#include "tests/report/command_runner.h"
#include "tests/report/log_fixture.h"
#include "tests/report/qrxsim_run.h"
#include "tests/support/test_backend.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

// 2 TiB and two sectors: a sector count that 32 bits wrap to 2.
constexpr uint64_t kBeyond32BitSectors = (uint64_t{1} << 41) + 1024;

// A loop device over a file, detached again whatever the test's end.
struct LoopDevice {
  std::string path;
  ~LoopDevice() {
    if (!path.empty()) run_shell("losetup -d " + shell_quoted(path));
  }
};

class LargeDriveImages : public ::testing::Test {
 protected:
  void SetUp() override {
    for (uint64_t k = 0; k < 30; ++k) records_.push_back({5000 + 17 * k, 1});
    sim::LogImageBuilder image;
    image.marker(sim::LogImageBuilder::kStateRecorded, sim::LogImageBuilder::kStepAllPassed);
    for (const FixtureRecord& r : records_) image.add(r.lba, r.step, r.other);
    ASSERT_TRUE(sim::write_image_file(image_path(), image.build()));
    run_qrxsim(scratch_.path() / "file", nullptr, "--image " + shell_quoted(image_path()));
  }
  std::string image_path() const { return (scratch_.path() / "log.img").string(); }
  // The run on `image` wrote what the run on the small file wrote.
  void expect_same_run(const std::string& name, const std::string& image) {
    run_qrxsim(scratch_.path() / name, nullptr, "--image " + shell_quoted(image));
    for (const char* file : {"defect.bin", "defect.txt", "sorted.txt", "sorted.bin"}) {
      SCOPED_TRACE(file);
      const std::string expected = read_bytes(scratch_.path() / "file" / "defects" / file);
      EXPECT_FALSE(expected.empty());
      EXPECT_TRUE(read_bytes(scratch_.path() / name / "defects" / file) == expected);
    }
  }
  std::vector<FixtureRecord> records_;
  test_support::ScratchDir scratch_;
};

TEST_F(LargeDriveImages, ASparseImageOfMoreThan2To32SectorsReadsItsLog) {
  fs::copy_file(image_path(), scratch_.path() / "large.img");
  fs::resize_file(scratch_.path() / "large.img", kBeyond32BitSectors);
  expect_same_run("large", (scratch_.path() / "large.img").string());
}

TEST_F(LargeDriveImages, ABlockDeviceIsAsLargeAsTheKernelSays) {
  const fs::path device_name = scratch_.path() / "loop-device";
  if (geteuid() != 0 || run_shell("losetup -f --show " + shell_quoted(image_path()) + " > " +
                                  shell_quoted(device_name.string()) + " 2> /dev/null") != 0) {
    GTEST_SKIP() << "a loop device needs root and losetup";
  }
  LoopDevice device{read_bytes(device_name)};
  device.path.erase(device.path.find_last_not_of('\n') + 1);
  expect_same_run("device", device.path);
}

}  // namespace
}  // namespace report_test
