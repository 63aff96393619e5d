/*
 * Drives the DOS-style file services through a simulated machine and checks the outcome in the
 * host's own files. The tests first make a scratch directory, which becomes the current one, then
 * install a machine so that the service calls reach it, and only then open anything. Backslash
 * names such as defects\defect.bin are therefore looked up below the scratch directory. Handles
 * store bytes as given, while text streams buffer and translate line ends, so their data is
 * compared after a close or an exit.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/services.h"
#include "tests/support/test_backend.h"

namespace {

using test_support::BareMachine;
using test_support::ScratchDir;

TEST(Files, BinaryFilesAreUntranslatedAndReadBack) {
  ScratchDir dir;
  BareMachine m;
  m.install();
  std::filesystem::create_directory("defects");
  const int16_t h = file_create("defects\\defect.bin", kFileModeNormal);
  ASSERT_GE(h, 0);
  // The six bytes include a NUL, so the length is given here and again when comparing; a plain C
  // string would end after four bytes. The lone line feed and carriage return show that neither is
  // translated.
  EXPECT_EQ(file_write(h, "a\nb\r\0c", 6), 6);
  EXPECT_EQ(file_close(h), 0);
  EXPECT_EQ(dir.read("defects/defect.bin"), std::string("a\nb\r\0c", 6));

  const int16_t r = file_open_read("defects\\defect.bin");
  ASSERT_GE(r, 0);
  char buffer[16];
  // The buffer is larger than the file, so the first read comes back short with 6 and the next
  // gives 0, which means end of file and not an error.
  EXPECT_EQ(file_read(r, buffer, sizeof buffer), 6);
  EXPECT_EQ(file_read(r, buffer, sizeof buffer), 0);
  EXPECT_EQ(file_close(r), 0);
  EXPECT_LT(file_close(r), 0) << "a closed handle is not closed twice";
}

TEST(Files, CreateTruncatesAnExistingFile) {
  ScratchDir dir;
  BareMachine m;
  m.install();
  dir.write("defects/sorted.bin", "old contents");
  const int16_t h = file_create("defects\\sorted.bin", kFileModeNormal);
  ASSERT_GE(h, 0);
  EXPECT_EQ(file_write(h, "ab", 2), 2);
  file_close(h);
  EXPECT_EQ(dir.read("defects/sorted.bin"), "ab");
}

TEST(Files, CreateInAMissingDirectoryFailsAndCreatesNothing) {
  ScratchDir dir;
  BareMachine m;
  m.install();
  // No defects directory is made here, so both ways of creating a file must fail, the handle with
  // a negative value and the stream with a null pointer.
  EXPECT_LT(file_create("defects\\defect.bin", kFileModeNormal), 0);
  EXPECT_EQ(text_open("defects\\sorted.txt", "w"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "defects"));
}

TEST(Files, ExistingNamesAreFoundWhateverTheirCase) {
  ScratchDir dir;
  BareMachine m;
  m.install();
  dir.write("Defects/Pci_Conf.adr", "x");
  EXPECT_GE(file_open_read("DEFECTS\\PCI_CONF.ADR"), 0);
  EXPECT_GE(file_open_read("defects\\pci_conf.adr"), 0);
  // A new file goes into the existing directory, and an existing file is overwritten in place.
  const int16_t h = file_create("defects\\PCI_CONF.ADR", kFileModeNormal);
  ASSERT_GE(h, 0);
  file_close(h);
  EXPECT_EQ(dir.read("Defects/Pci_Conf.adr"), "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Defects" / "PCI_CONF.ADR"));
}

TEST(Files, DriveCIsTheBackendsDirectory) {
  ScratchDir dir;
  dir.write("croot/PCI_CONF.ADR", "c-drive");
  // The second constructor argument is the host directory that stands for C:. A machine built
  // without it has no such drive, and the open fails.
  BareMachine with_c({}, (dir.path() / "croot").string());
  with_c.install();
  const int16_t h = file_open_read("C:\\PCI_CONF.ADR");
  ASSERT_GE(h, 0);
  // Zeroed, so that the seven bytes read are followed by a NUL when the buffer is turned into a
  // string.
  char buffer[16] = {};
  EXPECT_EQ(file_read(h, buffer, sizeof buffer), 7);
  EXPECT_EQ(std::string(buffer), "c-drive");

  // Installing this machine puts it in place of the first, which is still alive, so the same C:
  // name now fails.
  BareMachine without_c;
  without_c.install();
  EXPECT_LT(file_open_read("C:\\PCI_CONF.ADR"), 0);
  EXPECT_LT(file_open_read("D:\\PCI_CONF.ADR"), 0);
}

TEST(Files, DeleteRemovesAndReportsAMissingFile) {
  ScratchDir dir;
  BareMachine m;
  m.install();
  dir.write("defects/defect.dft", "x");
  EXPECT_EQ(file_delete("defects\\defect.dft"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "defects/defect.dft"));
  EXPECT_LT(file_delete("defects\\defect.dft"), 0);
}

TEST(Files, AWriteThatDoesNotFitIsAFailure) {
  ScratchDir dir;
  // The disk holds ten bytes. The first write takes eight, the second stores only "12" and is
  // reported as failed, and the third finds no room. The two bytes that fitted stay in the file.
  BareMachine m(sim::DiskOptions{10});
  m.install();
  std::filesystem::create_directory("defects");
  const int16_t h = file_create("defects\\defect.bin", kFileModeNormal);
  ASSERT_GE(h, 0);
  EXPECT_EQ(file_write(h, "12345678", 8), 8);
  EXPECT_LT(file_write(h, "12345678", 8), 0) << "only 2 of 8 bytes fit";
  EXPECT_LT(file_write(h, "1", 1), 0) << "the disk is full";
  file_close(h);
  EXPECT_EQ(dir.read("defects/defect.bin"), "1234567812");
}

TEST(Files, AReadOnlyFileIsNotCreatedAnewNorDeleted) {
  ScratchDir dir;
  BareMachine m;
  m.install();
  dir.write("defects/sorted.bin", "kept");
  // Root may ignore these mode bits, and POSIX lets a file be unlinked by the rights on its
  // directory, so the refusals below depend on the service looking at the file's mode itself.
  chmod((dir.path() / "defects/sorted.bin").c_str(), 0444);
  EXPECT_LT(file_create("defects\\sorted.bin", kFileModeNormal), 0);
  EXPECT_LT(file_delete("defects\\sorted.bin"), 0);
  EXPECT_EQ(dir.read("defects/sorted.bin"), "kept");
}

// A scratch directory holding `defects`, on a disk that may fill up.
class TextStreams : public ::testing::Test {
 protected:
  // Called by each test instead of a SetUp, because the disk size must be known when the machine
  // is built.
  void install(const sim::DiskOptions& disk = {}) {
    machine_ = std::make_unique<BareMachine>(disk);
    machine_->install();
    std::filesystem::create_directory("defects");
  }
  std::string written() const { return dir_.read("defects/sorted.txt"); }

  // Declared before the machine, so it is destroyed after it and the directory outlives any stream
  // the machine still holds.
  ScratchDir dir_;
  std::unique_ptr<BareMachine> machine_;
};

TEST_F(TextStreams, LineFeedsAreStoredAsCrLf) {
  install();
  TextStream* t = text_open("defects\\sorted.txt", "w");
  ASSERT_NE(t, nullptr);
  text_print(t, "\n");
  // %5d pads 5 to four spaces and the digit, which with the space after the colon gives the five
  // spaces expected below.
  text_print(t, "All Defects: %5d\nSorted Defects: %5d\n", 5, 3);
  EXPECT_EQ(written(), "") << "buffered until the close";
  EXPECT_EQ(text_close(t), 0);
  EXPECT_EQ(written(), "\r\nAll Defects:     5\r\nSorted Defects:     3\r\n");
}

TEST_F(TextStreams, ALongStreamArrivesWhole) {
  install();
  TextStream* t = text_open("defects\\sorted.txt", "w");
  ASSERT_NE(t, nullptr);
  std::string expected;
  // Each line is 16 bytes with its CR LF, so 32000 bytes pass through the stream, and a piece lost
  // or repeated at a buffer boundary would show in the comparison.
  for (int k = 1; k <= 2000; ++k) {
    text_print(t, "%5d  LBA: %02X\n", k, k & 0xFF);
    char line[32];
    snprintf(line, sizeof line, "%5d  LBA: %02X\r\n", k, k & 0xFF);
    expected += line;
  }
  EXPECT_EQ(text_close(t), 0);
  EXPECT_EQ(written(), expected);
}

TEST_F(TextStreams, AFullDiskIsReported) {
  install(sim::DiskOptions{100});
  TextStream* t = text_open("defects\\sorted.txt", "w");
  ASSERT_NE(t, nullptr);
  // These lines need 12000 bytes on a disk of 100, so the failure happens long before the close.
  // It has to stick: a later print of one character and the close itself both report it.
  for (int k = 0; k < 1000; ++k) text_print(t, "0123456789\n");
  EXPECT_LT(text_print(t, "x"), 0) << "the stream has lost data";
  EXPECT_LT(text_close(t), 0);
}

TEST(Process, ExitFlushesOpenStreamsAndFilesAndKeepsTheLowByte) {
  ScratchDir dir;
  BareMachine m;
  m.install();
  std::filesystem::create_directory("defects");
  TextStream* t = text_open("defects\\sorted.txt", "w");
  ASSERT_NE(t, nullptr);
  text_print(t, "line\n");
  const int16_t h = file_create("defects\\defect.bin", kFileModeNormal);
  file_write(h, "bin", 3);
  try {
    // Neither the stream nor the handle has been closed, so the exit has to write out what they
    // hold. It ends by throwing sim::Halt, which lets the test go on and look at the files; of
    // 0x1234 only 0x34 is left as the status.
    sys_exit(0x1234);
    FAIL() << "sys_exit returned";
  } catch (const sim::Halt& halt) {
    EXPECT_EQ(halt.status, 0x34);
  }
  EXPECT_EQ(dir.read("defects/sorted.txt"), "line\r\n");
  EXPECT_EQ(dir.read("defects/defect.bin"), "bin");
}

}  // namespace
