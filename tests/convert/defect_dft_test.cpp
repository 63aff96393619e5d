// defect.dft from a prepared table, byte for byte, its refusal above 4000 keys, and its failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/convert_state.h"
#include "convert/log_stages.h"
#include "convert_fixture.h"
#include "platform/backend.h"
#include "sim/machine.h"

namespace {

// Runs log_write_dft on a prepared defect_table and compares defect.dft with an image built
// independently by expected_dft. A test calls start for a fresh simulated machine, load to fill
// the table, and then the stage with the key count, which load does not pass on. The result code,
// the file's bytes and the screen rows together tell success, refusal and failure apart.
constexpr size_t kDftBytes = 36325;
// 67 header bytes and 4000 records of 9 put the trailer at 36067, leaving 258 bytes for it
// whatever the number of keys.
constexpr size_t kTrailerAt = 67 + 9 * 4000;

// The export as the format gives it, for keys already sorted.
std::vector<uint8_t> expected_dft(const std::vector<uint32_t>& keys) {
  std::vector<uint8_t> file(kDftBytes, 0);
  const uint8_t lead[] = {0x00, 0x00, 0x01, 0xA4, 0x8D, 0x00, 0x00};
  std::copy(std::begin(lead), std::end(lead), file.begin());
  for (size_t k = 0; k < keys.size(); ++k) {
    uint8_t* record = &file[67 + 9 * k];
    // Keys are stored low byte first: 0x0012ABCD becomes CD AB 12 00, followed by the 0x01 mark.
    // Unused records stay all zero.
    for (int b = 0; b < 4; ++b) record[b] = static_cast<uint8_t>(keys[k] >> (8 * b));
    record[4] = 0x01;
  }
  file[kTrailerAt] = static_cast<uint8_t>(keys.size());
  file[kTrailerAt + 1] = static_cast<uint8_t>(keys.size() >> 8);
  return file;
}

class DefectDftTest : public ScratchDirTest {
 protected:
  // Can be called again within a test: the new machine replaces the old one before it is
  // installed, and creating an existing directory is no error.
  void start(int64_t disk_bytes = -1) {
    sim::MachineOptions options;
    options.disk.full_after_bytes = disk_bytes;
    machine_ = std::make_unique<sim::Machine>(options);
    machine_->install();
    make_defects_dir();
  }
  void load(const std::vector<uint32_t>& keys) {
    convert_reset_state();
    for (size_t k = 0; k < keys.size(); ++k) defect_set_key(defect_table[k], keys[k]);
  }
  std::string row(int n) const { return platform::screen().row_text(n); }
  std::unique_ptr<sim::Machine> machine_;
};

TEST_F(DefectDftTest, OneKey) {
  start();
  load({0x0012ABCD});
  ASSERT_EQ(log_write_dft(1), FileFailure::kNone);
  const std::vector<uint8_t> file = read("defect.dft");
  EXPECT_EQ(file, expected_dft({0x0012ABCD}));
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 67, file.begin() + 76),
            (std::vector<uint8_t>{0xCD, 0xAB, 0x12, 0x00, 0x01, 0, 0, 0, 0}));
  EXPECT_EQ(platform::screen().text(3, 14, 36), "Files: defect.*, sorted.* - Created.");
}

TEST_F(DefectDftTest, NoKeysStillGivesTheWholeFile) {
  start();
  load({});
  ASSERT_EQ(log_write_dft(0), FileFailure::kNone);
  EXPECT_EQ(read("defect.dft"), expected_dft({}));
}

TEST_F(DefectDftTest, FourThousandKeysFillEveryRecord) {
  start();
  std::vector<uint32_t> keys(4000);
  // Steps of 0x10000 keep the keys ascending while their low bytes run downwards: key 1 is
  // 0x000100FE and key 3999 is 0x0F9F0060.
  for (uint32_t k = 0; k < keys.size(); ++k) keys[k] = 0x00010000u * k + 0xFF - k % 256;
  load(keys);
  ASSERT_EQ(log_write_dft(4000), FileFailure::kNone);
  const std::vector<uint8_t> file = read("defect.dft");
  EXPECT_EQ(file, expected_dft(keys));
  // 4000 is 0x0FA0, stored low byte first.
  EXPECT_EQ(file[kTrailerAt], 0xA0);
  EXPECT_EQ(file[kTrailerAt + 1], 0x0F);
}

TEST_F(DefectDftTest, MoreThanFourThousandKeysAreRefusedAndAnOldFileGoes) {
  start();
  std::ofstream(output("defect.dft")) << "left from an earlier run";
  load({});
  // A refusal is not a failure: the stage returns kNone and explains itself on screen.
  ASSERT_EQ(log_write_dft(4001), FileFailure::kNone);
  EXPECT_FALSE(exists("defect.dft"));
  EXPECT_EQ(row(14), "  *.dft format don't support >4000 defects." + std::string(37, ' '));
  EXPECT_EQ(row(15), "   File defect.dft don't created." + std::string(47, ' '));

  ASSERT_EQ(log_write_dft(4001), FileFailure::kNone) << "a missing file is no error";
}

TEST_F(DefectDftTest, FailuresEndTheStageWithoutTheClosingMessage) {
  start();
  make_read_only("defect.dft");
  EXPECT_EQ(log_write_dft(0), FileFailure::kCreate);

  // The read-only file has to go, or the runs below would fail at creation instead of at writing.
  std::filesystem::remove(output("defect.dft"));
  // Full disk in the header, in the keyed records, in the fillers and in the trailer.
  for (const int64_t room :
       {int64_t{0}, int64_t{67 + 9}, int64_t{67 + 9 * 2 + 4}, int64_t{kTrailerAt + 1}}) {
    start(room);
    load({1, 2});
    EXPECT_EQ(log_write_dft(2), FileFailure::kWrite) << room;
    // The partial file stays, cut off where the disk filled up: 0, 76, 89 or 36068 bytes. With two
    // keys, 76 ends after the first record and 89 lies four bytes into the first filler.
    EXPECT_EQ(read("defect.dft").size(), static_cast<size_t>(room)) << room;
    EXPECT_EQ(row(14), std::string(80, ' ')) << room;
  }
}

}  // namespace
