// What identifies a run and its time: SHA-256 against the standard's test vectors, the digest of
// a run's five files, and the seconds of a run's date and time.
#include <gtest/gtest.h>

#include <string>

#include "tests/report/command_runner.h"
#include "tests/report/log_fixture.h"
#include "tests/support/test_backend.h"
#include "tools/qrxreport/read/log_files.h"
#include "tools/qrxreport/read/run_digest.h"
#include "tools/qrxreport/read/run_time.h"
#include "tools/qrxreport/read/sha256.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

// Hex digest of `text`, fed to the hasher `piece` bytes at a time with a shorter last piece; 0
// stands for the whole text in one update.
std::string sha256_of(const std::string& text, size_t piece = 0) {
  qrxreport::Sha256 sha;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // One more than the length, so the step is not zero for an empty text; the loop then makes no
  // update and the digest is that of no input.
  if (piece == 0) piece = text.size() + 1;
  for (size_t at = 0; at < text.size(); at += piece) {
    sha.update(bytes + at, std::min(piece, text.size() - at));
  }
  return sha.hex_digest();
}

TEST(QrxreportSha256, StandardTestVectorsWholeAndInPieces) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.size());
    EXPECT_EQ(sha256_of(c.message), c.digest);
    // SHA-256 works on blocks of 64 bytes: these sizes leave a block unfinished between updates,
    // fill it exactly, or run one byte into the next.
    for (size_t piece : {1, 63, 64, 65}) EXPECT_EQ(sha256_of(c.message, piece), c.digest);
  }
  // Around the lengths where the message length no longer fits the last block (55, 56, 119),
  // against coreutils' sha256sum.
  test_support::ScratchDir scratch;
  // Padding takes at least nine bytes, 0x80 and an eight-byte length: 55 + 9 = 64 just fills one
  // block, 56 needs a second, and 119 + 9 = 128 just fills two.
  for (size_t n = 50; n < 140; ++n) {
    const std::string message(n, 'x');
    write_bytes(scratch.path() / "message", message);
    // Both names are relative, so the shell has to run in the scratch directory. The line in `sum`
    // starts with the 64 hex digits that are cut out below.
    ASSERT_EQ(run_shell("sha256sum message > sum"), 0);
    EXPECT_EQ(sha256_of(message), read_bytes(scratch.path() / "sum").substr(0, 64)) << n;
    EXPECT_EQ(sha256_of(message, 1), sha256_of(message)) << n;
  }
}

TEST(QrxreportRunDigest, SameFilesSameDigestWhereverTheyLieAnyChangeAnother) {
  test_support::ScratchDir scratch;
  FixtureRun run;
  run.records = {{5, 1}, {7, 2}};
  write_files(scratch.path() / "a", render(run));
  write_files(scratch.path() / "b", render(run));
  const auto digest = [&](const char* dir) {
    qrxreport::LogFiles files;
    std::string error;
    EXPECT_TRUE(qrxreport::read_log_files((scratch.path() / dir).string(), &files, &error));
    return qrxreport::run_digest(files);
  };
  const std::string a = digest("a");
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(digest("b"), a);
  std::string text = read_bytes(scratch.path() / "b" / "sorted.txt");
  // The length stays the same, so only the changed content can alter the digest.
  text.back() = ' ';
  write_bytes(scratch.path() / "b" / "sorted.txt", text);
  EXPECT_NE(digest("b"), a);
  // A file's bytes moved to the next file: the sizes tell them apart.
  write_files(scratch.path() / "b", render(run));
  std::string txt = read_bytes(scratch.path() / "b" / "defect.txt");
  std::string bin = read_bytes(scratch.path() / "b" / "defect.bin");
  // Read one after the other, the two files still hold the same bytes, so a digest of the joined
  // contents alone would not notice the move.
  write_bytes(scratch.path() / "b" / "defect.bin", bin + txt.substr(0, 1));
  write_bytes(scratch.path() / "b" / "defect.txt", txt.substr(1));
  EXPECT_NE(digest("b"), a);
  // defect.dft absent and present but empty differ too.
  write_files(scratch.path() / "b", render(run));
  fs::remove(scratch.path() / "b" / "defect.dft");
  const std::string absent = digest("b");
  write_bytes(scratch.path() / "b" / "defect.dft", "");
  EXPECT_NE(digest("b"), absent);
}

TEST(QrxreportRunTime, SecondsOfARunsDateAndTime) {
  // Dereferences the result, so it serves only headers with both a date and a time; the empty
  // header is tried separately below.
  const auto seconds = [](int day, int month, int year, int hour, int minute, int second) {
    qrxreport::SortedTxtHeader header;
    header.date = qrxreport::RunDate{day, month, year};
    header.time = qrxreport::RunTime{hour, minute, second};
    return *qrxreport::run_seconds(header);
  };
  EXPECT_EQ(seconds(1, 1, 1970, 0, 0, 0), 0);
  // 12451 days of 86400 seconds make 1075766400, and 09:05:07 adds 32707.
  EXPECT_EQ(seconds(3, 2, 2004, 9, 5, 7), 1075799107);
  EXPECT_EQ(seconds(1, 3, 2004, 0, 0, 0) - seconds(28, 2, 2004, 0, 0, 0), 2 * 86400);
  EXPECT_EQ(seconds(1, 3, 2100, 0, 0, 0) - seconds(28, 2, 2100, 0, 0, 0), 86400);  // no leap day
  // A time before 1970 is negative, so -1 is a valid result and a missing date needs the empty
  // optional to tell it apart.
  EXPECT_EQ(seconds(31, 12, 1969, 23, 59, 59), -1);
  EXPECT_FALSE(qrxreport::run_seconds(qrxreport::SortedTxtHeader{}).has_value());
  EXPECT_EQ(qrxreport::span_text(0), "00:00:00");
  // 3661 is 3600 + 60 + 1; the day part appears only from one full day on.
  EXPECT_EQ(qrxreport::span_text(86400 + 3661), "1 day 01:01:01");
  EXPECT_EQ(qrxreport::span_text(400 * 86400 + 59), "400 days 00:00:59");
}

}  // namespace
}  // namespace report_test
