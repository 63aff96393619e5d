// The whole program through the qrxsim executable: five files compared byte for byte with what
// their formats give for the drive image, the final screen, and the exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "expected_files.h"
#include "sim/drive/log_image.h"
#include "sim/drive/sample_log.h"
#include "tests/support/protocol_summary.h"

namespace {

namespace fs = std::filesystem;

// Exactly the field widths, so that nothing depends on how the drive pads its texts.
const std::string kModel40 = "QRX E2E DRIVE MODEL TEXT FILLS ALL FORTY";
// Exactly 20 characters, as kModel40 is exactly 40. A change of length would bring padding or
// cutting into the comparisons.
const std::string kSerial20 = "E2E-SERIAL-0000020XY";
// These facts repeat what run() passes as --date, --time, --model and --serial, so the two must
// change together. The model is cut to 38 of its 40 characters, because the program shows no more:
// the text ends in "FOR", without the last "TY".
const expected::RunFacts kFeb3 = {kModel40.substr(0, 38), kSerial20, 2004, 2, 3, 9, 5, 7};

// What one run left behind. The status stays -1 when the command did not end by a normal exit, a
// value none of the tests expects.
struct Outcome {
  int status = -1;
  std::vector<std::string> screen;  // 25 rows
  std::string stderr_text;
};

// Gives each test its own scratch directory, in which the program runs. SetUp leaves out the
// defects directory on purpose: the program does not create it, and MissingDefectsDirectory
// depends on its absence.
class QrxsimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the name has to be a writable array and not a pointer
    // to a literal.
    char name[] = "/tmp/qrx_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    // Deleting entries needs write and search rights on the directory that holds them, so the
    // owner's rights are added back before the tree is removed.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  void make_defects_dir() { fs::create_directory(dir_ / "defects"); }
  fs::path output(const std::string& name) const { return dir_ / "defects" / name; }
  bool exists(const std::string& name) const { return fs::exists(output(name)); }
  // A file that cannot be opened reads as an empty vector, the same as an empty file. A test that
  // expects no bytes therefore has to check exists() as well.
  std::vector<uint8_t> read(const std::string& name) const {
    std::ifstream in(output(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  std::string read_text(const std::string& name) const {
    const std::vector<uint8_t> bytes = read(name);
    return std::string(bytes.begin(), bytes.end());
  }

  // Runs qrxsim in the scratch directory on `image` (the built-in log when empty).
  Outcome run(const std::vector<uint8_t>& image, const std::string& keys,
              const std::string& extra = "") {
    // The cd comes first because screen.txt, image.bin, stderr.txt and the program's defects
    // directory are all relative names. The single quotes keep the model, which contains spaces,
    // one argument.
    std::string command = std::string("cd ") + dir_.string() + " && " + QRXSIM_PATH +
                          " --headless --screen screen.txt --date 2004-02-03 --time 09:05:07" +
                          " --model '" + kModel40 + "' --serial '" + kSerial20 + "'";
    if (!image.empty()) {
      EXPECT_TRUE(sim::write_image_file((dir_ / "image.bin").string(), image));
      command += " --image image.bin";
    }
    // Without keys the option is left out altogether, which suits runs that should end without a
    // prompt.
    if (!keys.empty()) command += " --keys " + keys;
    command += " " + extra + " 2>stderr.txt";
    const int raw = std::system(command.c_str());
    Outcome outcome;
    // std::system returns a wait status and not the exit code, so it has to be unpacked before it
    // can be compared with 0, 1 or 3.
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream screen(dir_ / "screen.txt");
    for (std::string line; std::getline(screen, line);) outcome.screen.push_back(line);
    // Guarantees 25 rows even if the screen file is short or absent, so that a test indexing
    // screen[16] gets a failed comparison and not an access out of range.
    outcome.screen.resize(25);
    std::ifstream err(dir_ / "stderr.txt");
    outcome.stderr_text.assign(std::istreambuf_iterator<char>(err), {});
    // Every run is checked for protocol violations here, including the runs that are meant to
    // fail.
    EXPECT_TRUE(test_support::no_protocol_violations(outcome.stderr_text));
    return outcome;
  }

  // All five files as their formats give them for `image`.
  void expect_five_files(const std::vector<uint8_t>& image, const expected::RunFacts& facts) {
    // The expectations come from the image and not from the program's output. Only sorted.txt
    // needs the run facts as well, since it carries the creation date and time. EXPECT lets all
    // five comparisons report in one go.
    const expected::Log log(image);
    EXPECT_EQ(read("defect.bin"), expected::defect_bin(log));
    EXPECT_EQ(read_text("defect.txt"), expected::defect_txt(log));
    EXPECT_EQ(read_text("sorted.txt"), expected::sorted_txt(log, facts));
    EXPECT_EQ(read("sorted.bin"), expected::sorted_bin(log));
    EXPECT_EQ(read("defect.dft"), expected::defect_dft(log));
  }

  fs::path dir_;
};

// Screen rows are compared at their full width of 80, so leftovers to the right of a text show up.
// The text must not be longer than 80, or the subtraction wraps round.
std::string padded(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

TEST_F(QrxsimTest, WorkedRecordsGiveTheirBytesInEveryFile) {
  make_defects_dir();
  sim::LogImageBuilder log;
  log.marker(0x21, 0x41);
  for (size_t n = 2; n < 16; ++n) {
    // Bytes 6 and 7 belong to the marker set above. The others each get a value that names their
    // position, so that exchanged bytes can be recognised in defect.bin.
    if (n != 6 && n != 7) log.header_byte(n, static_cast<uint8_t>(0xB0 + n));
  }
  // Records 0 to 6 have falling LBAs, from 0x46000000 down to 0x0A000000, so the sort has to
  // reverse them.
  for (int i = 0; i < 7; ++i) log.add(0x00000A000000ull * (7 - i), static_cast<uint8_t>(i));
  log.add(0x000012345678ull, 0x03);                   // record 7
  log.add(0x000100000000ull, 0x41, 0x5A);             // record 8: L = 2^32
  log.add(0xFFFFFFFFFFFFull, 0xFE);                   // record 9: D reads as -1, G rounds toward 0
  log.add(0x000012345678ull, 0x04);                   // repeats record 7's key
  log.add(0x0000FF001234ull).add(0x0000FF001234ull);  // a key with a byte 0xFF, twice
  log.add(0x000500000000ull);                         // key 0, as record 8's
  const std::vector<uint8_t> image = log.build();

  const Outcome outcome = run(image, "");
  ASSERT_EQ(outcome.status, 0) << outcome.stderr_text;
  expect_five_files(image, kFeb3);

  // The worked examples, spelled out.
  const std::vector<uint8_t> bin = read("defect.bin");
  // 14 records of 8 bytes follow the 16-byte header. This is an ASSERT because the slices below
  // would run past the end of a shorter file.
  ASSERT_EQ(bin.size(), 16u + 8 * 14);
  // The header's bytes are swapped in pairs: bytes 2 and 3, set to 0xB2 and 0xB3, come out as
  // 0xB3, 0xB2, and the marker's 0x21, 0x41 as 0x41, 0x21.
  EXPECT_EQ(std::vector<uint8_t>(bin.begin() + 2, bin.begin() + 8),
            (std::vector<uint8_t>{0xB3, 0xB2, 0xB5, 0xB4, 0x41, 0x21}));
  // Record 7: the low 32 bits of LBA 0x12345678 are stored upper word first, each word low byte
  // first, and the step 0x03 stands at byte 6.
  EXPECT_EQ(std::vector<uint8_t>(bin.begin() + 16 + 8 * 7, bin.begin() + 16 + 8 * 8),
            (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56, 0x00, 0x00, 0x03, 0x00}));
  const std::string txt = read_text("defect.txt");
  EXPECT_EQ(txt.substr(190, 36), "Number errors: 00014   All test PASS");
  // Lines have a fixed 45 bytes including CR LF after a 270-byte header, so record n starts at 270
  // + 45 * n. The size is the LBA divided by 2^21, rounded: 305419896 / 2097152 is 145.6, shown as
  // 145, and 2^32 gives 2048.
  EXPECT_EQ(txt.substr(270 + 45 * 7, 45), "00007  LBA: 000012345678  00145Gb  Step: 03\r\n");
  EXPECT_EQ(txt.substr(270 + 45 * 8, 45), "00008  LBA: 000100000000  02048Gb  Step: 41\r\n");
  EXPECT_EQ(txt.substr(270 + 45 * 9, 45), "00009  LBA: FFFFFFFFFFFF  00000Gb  Step: FE\r\n");
  const std::string sorted = read_text("sorted.txt");
  EXPECT_NE(sorted.find("\r\nFile Creation Date: 3.2.2004\r\nFile Creation Time:  9:05:07\r\n"),
            std::string::npos);
  // Of the 14 records, the second 0x12345678 and the second key 0 are dropped, which leaves 12.
  // Both copies of 0xFF001234 count.
  EXPECT_NE(sorted.find("All Defects:    14\r\nSorted Defects:    12\r\n"), std::string::npos);
  EXPECT_NE(sorted.find("   10  LBA: FF001234\r\n   11  LBA: FF001234\r\n   12  LBA: FFFFFFFF\r\n"),
            std::string::npos)
      << "a key with a byte 0xFF keeps both copies";

  EXPECT_EQ(outcome.screen[2],
            padded("*****        Defect log reader for the QRX card         *****"));
  EXPECT_EQ(outcome.screen[4], padded("Drive Model: " + kModel40.substr(0, 38)));
  // The loaded counter shows the number of the last record, counted from 0, so 14 records give 13.
  // The sorted counter on the next row is a true count.
  EXPECT_EQ(outcome.screen[7], padded("     13 Defects Loaded..."));
  EXPECT_EQ(outcome.screen[8], padded("     12 Defects Sorted..."));
  EXPECT_EQ(outcome.screen[13], padded("  Files: defect.*, sorted.* - Created."));
  EXPECT_NE(outcome.stderr_text.find("simulated card time: "), std::string::npos);
}

TEST_F(QrxsimTest, EmptyLogGivesHeadersOnly) {
  make_defects_dir();
  const std::vector<uint8_t> image = sim::LogImageBuilder{}.marker(0x21, 0x07).build();
  const Outcome outcome = run(image, "");
  ASSERT_EQ(outcome.status, 0) << outcome.stderr_text;
  expect_five_files(image, kFeb3);
  EXPECT_EQ(read("defect.bin").size(), 16u);
  EXPECT_EQ(read("defect.txt").size(), 270u);
  // The marker's second value decides this text: 0x07 gives "Current Step:" here, while 0x41 in
  // the worked records gives "All test PASS".
  EXPECT_EQ(read_text("defect.txt").substr(190, 36), "Number errors: 00000   Current Step:");
  const std::vector<uint8_t> dft = read("defect.dft");
  // The export has the same size with no keys as with 4000, and here everything from byte 67 on is
  // zero.
  ASSERT_EQ(dft.size(), 36325u);
  EXPECT_TRUE(std::all_of(dft.begin() + 67, dft.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(read("sorted.bin"), (std::vector<uint8_t>{0, 0}));
  // With no record there is no last number to show, so the row stays blank.
  EXPECT_EQ(outcome.screen[7], std::string(80, ' '));
}

// `distinct` different keys, each of the first `repeats` of them read twice.
std::vector<uint8_t> log_of(size_t distinct, size_t repeats) {
  sim::LogImageBuilder log;
  for (size_t k = 0; k < distinct; ++k) {
    // Descending LBAs above 2^32, so that the sort has work to do.
    log.add((uint64_t{3} << 32) + 0x10000 * (distinct - k) + k % 7, static_cast<uint8_t>(k));
    // The copy follows its original directly and has the same key. Keys have the form 0x10000 *
    // (distinct - k) + k % 7; for three distinct keys they are 0x30000, 0x20001 and 0x10002.
    // Repeated keys must have no byte 0xFF if they are to be dropped.
    if (k < repeats) log.add((uint64_t{3} << 32) + 0x10000 * (distinct - k) + k % 7);
  }
  return log.build();
}

TEST_F(QrxsimTest, FourThousandSortedKeysFillTheExport) {
  make_defects_dir();
  // 4020 records, but the 20 repeated keys run from 0x0FA00000 down to 0x0F8D0005 without a byte
  // 0xFF, so their copies are dropped and exactly 4000 remain, the largest number the export
  // takes.
  const std::vector<uint8_t> image = log_of(4000, 20);
  const Outcome outcome = run(image, "");
  ASSERT_EQ(outcome.status, 0) << outcome.stderr_text;
  expect_five_files(image, kFeb3);
  const std::vector<uint8_t> dft = read("defect.dft");
  ASSERT_EQ(dft.size(), 36325u);
  // The number of keys, low byte first: 0x0FA0 is 4000.
  EXPECT_EQ(dft[36325 - 258], 0xA0);
  EXPECT_EQ(dft[36325 - 257], 0x0F);
  EXPECT_EQ(outcome.screen[8], padded("   4000 Defects Sorted..."));
}

TEST_F(QrxsimTest, FourThousandAndOneSortedKeysRefuseTheExport) {
  make_defects_dir();
  // A file planted beforehand, so that its absence afterwards proves the run removes an outdated
  // export and does not merely skip writing a new one.
  std::ofstream(output("defect.dft")) << "from an earlier run";
  const std::vector<uint8_t> image = log_of(4001, 0);
  const Outcome outcome = run(image, "");
  ASSERT_EQ(outcome.status, 0) << outcome.stderr_text;
  const expected::Log log(image);
  EXPECT_EQ(read("defect.bin"), expected::defect_bin(log));
  EXPECT_EQ(read_text("defect.txt"), expected::defect_txt(log));
  EXPECT_EQ(read_text("sorted.txt"), expected::sorted_txt(log, kFeb3));
  EXPECT_EQ(read("sorted.bin"), expected::sorted_bin(log));
  EXPECT_FALSE(exists("defect.dft"));
  EXPECT_EQ(outcome.screen[13], padded("  *.dft format don't support >4000 defects."));
  EXPECT_EQ(outcome.screen[14], padded("   File defect.dft don't created."));
}

TEST_F(QrxsimTest, BuiltInLogConvertsLikeAnyImage) {
  make_defects_dir();
  const Outcome outcome = run({}, "");
  ASSERT_EQ(outcome.status, 0) << outcome.stderr_text;
  // The expectations need the image's bytes, which the run above took from the program itself
  // because it got no --image option.
  const std::vector<uint8_t> image = sim::sample_log_image();
  expect_five_files(image, kFeb3);
  const expected::Log log(image);
  EXPECT_GE(log.count(), 200u);
  EXPECT_LT(log.sorted_keys().size(), log.count()) << "the sample repeats keys";
  // The checks from here on hold the sample to its purpose: it must include LBAs beyond 32 bits
  // and a repeated key with a byte 0xFF, or the comparison above would not exercise those cases.
  size_t above_2_32 = 0;
  std::map<uint32_t, int> ff_key_copies;
  for (size_t i = 0; i < log.count(); ++i) {
    above_2_32 += log.lba(i) >> 32 != 0 ? 1 : 0;
    const uint32_t key = log.key(i);
    for (int shift = 0; shift < 32; shift += 8) {
      if ((key >> shift & 0xFF) == 0xFF) {
        ++ff_key_copies[key];
        // One hit is enough: without the break a key with two bytes 0xFF would count twice for a
        // single record.
        break;
      }
    }
  }
  EXPECT_GT(above_2_32, 0u);
  EXPECT_TRUE(std::any_of(ff_key_copies.begin(), ff_key_copies.end(), [](const auto& entry) {
    return entry.second == 2;
  })) << "a key with a byte 0xFF, read twice";
  EXPECT_EQ(read_text("defect.txt").substr(190, 36), "Number errors: 00300   All test PASS");
}

TEST_F(QrxsimTest, MoreRecordsThanTheTableSortOnlyTheFirst12000) {
  make_defects_dir();
  sim::LogImageBuilder log;
  // 2^40 leaves the low 32 bits clear, so the keys are 12005 down to 1. Because they fall, the
  // five records beyond the table hold the smallest keys, and sorting them by mistake would change
  // the first line of the list.
  for (uint64_t k = 0; k < 12005; ++k) log.add((uint64_t{1} << 40) + 12005 - k);
  const std::vector<uint8_t> image = log.build();
  const Outcome outcome = run(image, "");
  ASSERT_EQ(outcome.status, 0) << outcome.stderr_text;
  const expected::Log expect(image);
  EXPECT_EQ(read("defect.bin"), expected::defect_bin(expect));
  EXPECT_EQ(read_text("defect.txt"), expected::defect_txt(expect));
  EXPECT_EQ(read_text("sorted.txt"), expected::sorted_txt(expect, kFeb3));
  EXPECT_EQ(read("sorted.bin"), expected::sorted_bin(expect));
  EXPECT_FALSE(exists("defect.dft"));
  EXPECT_NE(read_text("sorted.txt").find("All Defects: 12000\r\nSorted Defects: 12000\r\n"),
            std::string::npos);
  // Records 12000 to 12004 (keys 5 to 1) are in the two files but not sorted.
  EXPECT_NE(read_text("sorted.txt").find("    1  LBA: 00000006\r\n"), std::string::npos);
  EXPECT_EQ(outcome.screen[7], padded("  12004 Defects Loaded..."));
  EXPECT_EQ(outcome.screen[9], padded("Table full: only the first 12000 defects are sorted."));
}

// ---- Failure exits ------------------------------------------------------------------------------

const std::string kPrompt = "Operation Aborted   Exit - <ESC>";

// Starts the text in column 36, counted from 1, which leaves it room for 45 characters.
std::string at36(const std::string& text) {
  return padded(std::string(35, ' ') + text);
}

TEST_F(QrxsimTest, MissingDefectsDirectory) {
  const Outcome outcome = run(log_of(3, 0), "a,space,enter,esc");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.screen[16], at36("FILE CREATE ERROR"));
  EXPECT_EQ(outcome.screen[18], at36(kPrompt));
  // The serial row is already on screen, so the drive was identified before the first file was
  // created.
  EXPECT_EQ(outcome.screen[5].substr(0, 14), "Drive Serial: ");
  EXPECT_FALSE(fs::exists(dir_ / "defects"));
}

TEST_F(QrxsimTest, OnlyEscEndsTheFailurePrompt) {
  // The same keys as in the test above without the final esc, which shows that it was esc that
  // ended that run.
  const Outcome outcome = run(log_of(3, 0), "a,space,enter");
  EXPECT_EQ(outcome.status, 3) << "still waiting when the keys ran out";
  EXPECT_EQ(outcome.screen[18], at36(kPrompt));
}

TEST_F(QrxsimTest, DefectTxtNotCreatable) {
  make_defects_dir();
  std::ofstream(output("defect.txt")) << "kept";
  // This replaces all the file's permissions, so opening it for writing fails. Root is not bound
  // by these bits, so the test needs an ordinary user.
  fs::permissions(output("defect.txt"), fs::perms::owner_read);
  const Outcome outcome = run(log_of(3, 0), "esc");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.screen[16], at36("FILE CREATE ERROR"));
  EXPECT_TRUE(exists("defect.bin"));
  // defect.bin is created before defect.txt, but its header is not written until both are open.
  EXPECT_TRUE(read("defect.bin").empty());
  EXPECT_EQ(read_text("defect.txt"), "kept");
  EXPECT_FALSE(exists("sorted.txt"));
}

TEST_F(QrxsimTest, DiskFullDuringTheRecords) {
  make_defects_dir();
  const std::vector<uint8_t> image = log_of(10, 0);
  // Headers and three whole records, then half of the fourth record's 8 bytes.
  const int room = 16 + 270 + 3 * (8 + 45) + 4;
  const Outcome outcome = run(image, "esc", "--disk-full-after " + std::to_string(room));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.screen[16], at36("FILE WRITE ERROR"));
  EXPECT_EQ(outcome.screen[18], at36(kPrompt));
  const expected::Log log(image);
  const std::vector<uint8_t> bin = expected::defect_bin(log);
  // A record goes to defect.bin before its line goes to defect.txt. The room of 449 bytes
  // therefore splits into 16 + 24 + 4 = 44 here and 270 + 135 = 405 in the text file.
  EXPECT_EQ(read("defect.bin"), std::vector<uint8_t>(bin.begin(), bin.begin() + 16 + 3 * 8 + 4));
  EXPECT_EQ(read_text("defect.txt"), expected::defect_txt(log).substr(0, 270 + 3 * 45));
  EXPECT_FALSE(exists("sorted.txt"));
}

// The report is buffered: a short one loses its bytes when it is closed, a long one while its
// lines are printed. Either way the run stops before sorted.bin.
TEST_F(QrxsimTest, FullDiskWhileWritingSortedTxt) {
  const struct {
    size_t keys;
    const char* message;
  } cases[] = {{5, "FILE CLOSE ERROR"}, {400, "FILE WRITE ERROR"}};
  for (const auto& c : cases) {
    make_defects_dir();
    const std::vector<uint8_t> image = log_of(c.keys, 0);
    // The bytes that defect.bin and defect.txt take together, 551 for 5 keys. The 100 added below
    // are all that is left for sorted.txt, less than either report needs.
    const int before = 16 + 270 + static_cast<int>(c.keys) * (8 + 45);
    const Outcome outcome = run(image, "esc", "--disk-full-after " + std::to_string(before + 100));
    EXPECT_EQ(outcome.status, 1) << c.keys;
    EXPECT_EQ(outcome.screen[16], at36(c.message)) << c.keys;
    EXPECT_EQ(read("defect.bin"), expected::defect_bin(expected::Log(image))) << c.keys;
    EXPECT_LT(read("sorted.txt").size(), expected::sorted_txt(expected::Log(image), kFeb3).size());
    EXPECT_FALSE(exists("sorted.bin")) << c.keys;
    EXPECT_FALSE(exists("defect.dft")) << c.keys;
    // The next case must start without these files, or its checks could meet what this one left.
    fs::remove_all(dir_ / "defects");
  }
}

}  // namespace
