// sorted.txt and sorted.bin from a prepared table, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/convert_state.h"
#include "convert/log_stages.h"
#include "convert_fixture.h"
#include "sim/machine.h"

namespace {

// Fixes the clock so that the report's date and time lines can be compared exactly. disk_bytes
// limits what the disk takes; the default of -1 serves the cases whose writes must succeed.
sim::MachineOptions on_date(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                            uint8_t second, int64_t disk_bytes = -1) {
  sim::MachineOptions options;
  options.fixed_date = true;
  options.fixed_time = true;
  options.calendar.year = year;
  options.calendar.month = month;
  options.calendar.day = day;
  options.calendar.hour = hour;
  options.calendar.minute = minute;
  options.calendar.second = second;
  options.disk.full_after_bytes = disk_bytes;
  return options;
}

// Keys are given as numbers and stored through defect_set_key, in table order. Nothing sorts them
// here, so the writers must list them just as loaded.
void load_keys(const std::vector<uint32_t>& keys) {
  convert_reset_state();
  for (size_t k = 0; k < keys.size(); ++k) defect_set_key(defect_table[k], keys[k]);
}

const std::string kStars(52, '*');

// Builds eleven lines, provided that counts holds two lines with one line end between them; the
// last line is empty. Model and serial go in exactly as passed, trailing spaces included.
std::string report_header(const std::string& date, const std::string& time, const char* model,
                          const char* serial, const std::string& counts) {
  return kStars + "\r\n*** VEM/VEK Error Log File (Ver.1.04 15.12.2003) ***\r\n" + kStars +
         "\r\n\r\nFile Creation Date: " + date + "\r\nFile Creation Time: " + time +
         "\r\nDrive Model: " + model + "\r\nDrive Serial: " + serial + "\r\n" + counts + "\r\n\r\n";
}

class SortedListsTest : public ScratchDirTest {
 protected:
  // May be called again within a test: the new machine replaces the old one and brings its own
  // clock and disk limit. It is installed only after the old one is gone.
  void start(const sim::MachineOptions& options) {
    machine_ = std::make_unique<sim::Machine>(options);
    machine_->install();
    make_defects_dir();
  }
  std::unique_ptr<sim::Machine> machine_;
};

TEST_F(SortedListsTest, ReportOfThreeKeysOnThe3rdOfFebruary2004) {
  start(on_date(2004, 2, 3, 9, 5, 7));
  load_keys({0x0012ABCD, 0x7FFFFFFF, 0xFFFF0001});
  const char model[] = "MODEL WITH TRAILING SPACES    ";
  // The two counts differ on purpose: 5 appears only in the header, while 3 also sets how many
  // entries are listed. The day, month and hour carry no leading zero, but the hour is padded with
  // a blank.
  ASSERT_EQ(log_write_sorted_txt(model, "SERIAL-1  ", 5, 3), FileFailure::kNone);
  EXPECT_EQ(read_text("sorted.txt"), report_header("3.2.2004", " 9:05:07", model, "SERIAL-1  ",
                                                   "All Defects:     5\r\nSorted Defects:     3") +
                                         "    1  LBA: 0012ABCD\r\n"
                                         "    2  LBA: 7FFFFFFF\r\n"
                                         "    3  LBA: FFFF0001\r\n");
}

TEST_F(SortedListsTest, ReportWithoutKeysHasElevenLinesAndTwoDigitFieldsFill) {
  start(on_date(1999, 12, 31, 23, 59, 0));
  load_keys({});
  ASSERT_EQ(log_write_sorted_txt("", "", 0, 0), FileFailure::kNone);
  EXPECT_EQ(read_text("sorted.txt"), report_header("31.12.1999", "23:59:00", "", "",
                                                   "All Defects:     0\r\nSorted Defects:     0"));
}

TEST_F(SortedListsTest, BinaryListHoldsTheCountAndEachKeyLittleEndian) {
  start({});
  load_keys({0x0012ABCD, 0x01020304});
  ASSERT_EQ(log_write_sorted_bin(2), FileFailure::kNone);
  // The count 2 comes first as two bytes, 02 00, then four bytes for each key, lowest first:
  // 0012ABCD becomes CD AB 12 00.
  EXPECT_EQ(read("sorted.bin"),
            (std::vector<uint8_t>{0x02, 0x00, 0xCD, 0xAB, 0x12, 0x00, 0x04, 0x03, 0x02, 0x01}));
}

TEST_F(SortedListsTest, BinaryListSizeFollowsTheCount) {
  start({});
  std::vector<uint32_t> keys(300);
  // 300 is 0x012C, so the count needs both of its bytes. The last key is 299 * 0x00010001 =
  // 0x012B012B, stored as 2B 01 2B 01.
  for (uint32_t k = 0; k < keys.size(); ++k) keys[k] = k * 0x00010001u;
  load_keys(keys);
  ASSERT_EQ(log_write_sorted_bin(300), FileFailure::kNone);
  const std::vector<uint8_t> bin = read("sorted.bin");
  ASSERT_EQ(bin.size(), 2u + 4 * 300);
  EXPECT_EQ(bin[0], 0x2C);
  EXPECT_EQ(bin[1], 0x01);
  EXPECT_EQ(std::vector<uint8_t>(bin.end() - 4, bin.end()),
            (std::vector<uint8_t>{0x2B, 0x01, 0x2B, 0x01}));

  // Writing again with no keys must replace the 1202 bytes from before, not just overwrite the
  // first two.
  ASSERT_EQ(log_write_sorted_bin(0), FileFailure::kNone);
  EXPECT_EQ(read("sorted.bin"), (std::vector<uint8_t>{0x00, 0x00}));
}

TEST_F(SortedListsTest, FailuresEndTheStageWithTheirKind) {
  start({});
  load_keys({1, 2});
  make_read_only("sorted.txt");
  make_read_only("sorted.bin");
  EXPECT_EQ(log_write_sorted_txt("", "", 2, 2), FileFailure::kCreate);
  EXPECT_EQ(log_write_sorted_bin(2), FileFailure::kCreate);
}

TEST_F(SortedListsTest, MissingDirectoryIsACreateFailure) {
  // Sets the machine up by hand because start() would create the directory whose absence is
  // tested.
  machine_ = std::make_unique<sim::Machine>(sim::MachineOptions{});
  machine_->install();
  EXPECT_EQ(log_write_sorted_txt("", "", 0, 0), FileFailure::kCreate);
  EXPECT_EQ(log_write_sorted_bin(0), FileFailure::kCreate);
}

TEST_F(SortedListsTest, FullDiskIsAWriteFailureForTheBinaryList) {
  // The full list takes 2 + 4 * 2 = 10 bytes, so each size falls short: before the count, inside
  // it, right after it, and one byte into the second key.
  for (const int64_t room : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{7}}) {
    start(on_date(2004, 2, 3, 9, 5, 7, room));
    load_keys({0x11223344, 0x55667788});
    EXPECT_EQ(log_write_sorted_bin(2), FileFailure::kWrite) << room;
    // What reached the disk before it filled stays there.
    EXPECT_EQ(read("sorted.bin").size(), static_cast<size_t>(room)) << room;
  }
}

// The stream holds 4096 bytes before it writes: a short report loses its bytes at the close, a
// long one while the entries are printed. Neither may pass as written.
TEST_F(SortedListsTest, FullDiskIsAFailureOfTheReportToo) {
  // Header and three entries fit in the stream's buffer, so nothing meets the 100-byte limit until
  // the close.
  start(on_date(2004, 2, 3, 9, 5, 7, 100));
  load_keys({1, 2, 3});
  EXPECT_EQ(log_write_sorted_txt("M", "S", 3, 3), FileFailure::kClose);

  start(on_date(2004, 2, 3, 9, 5, 7, 100));
  // At 22 bytes an entry, 1000 entries come to 22000 bytes; the buffer overflows long before the
  // end and the failure shows up as a write.
  std::vector<uint32_t> keys(1000);
  for (uint32_t k = 0; k < keys.size(); ++k) keys[k] = k;
  load_keys(keys);
  EXPECT_EQ(log_write_sorted_txt("M", "S", 1000, 1000), FileFailure::kWrite);
}

}  // namespace
