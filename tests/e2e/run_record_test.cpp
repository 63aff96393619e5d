// The run record, defects/qrxlog-run.json, and the summary line, through the qrxsim executable:
// every field of a complete run, the failed reads of a run read with errors, where a failed or
// stopped run ended, and no record from a run that never reached the drive. Every record is held
// against its JSON Schema, docs/qrxlog-run.schema.json.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/drive/log_image.h"
#include "tests/support/protocol_summary.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kModel = "QRX RECORD DRIVE";
const std::string kSerial = "REC-0001";
const std::string kDefaultsFile =
    "[VEK_50]\r\nQRX_EN=0001\r\nVENDOR=8086\r\nDEVICE=0003\r\nBAR_0=01E8\r\nOFFSET=0206\r\n"
    "PCB_NUM=0003\r\nPCB_REV=0004\r\nPCB_ADR=0200\r\n";
constexpr int kRecords = 10;

// Exit statuses.
constexpr int kComplete = 0, kFileFailure = 1, kNoKeysLeft = 3, kReadWithErrors = 9,
              kNothingRead = 10, kAborted = 130;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct RunOutcome {
  int status = -1;
  std::string summary;  // standard error's first line
  std::string stderr_text;
};

class RunRecord : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/qrx_record_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    fs::create_directory(dir_ / "defects");
    sim::LogImageBuilder log;
    for (int i = 0; i < kRecords; ++i) log.add(0x1000 * (i + 1), 0x07);
    ASSERT_TRUE(sim::write_image_file((dir_ / "image.bin").string(), log.build()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  RunOutcome run(const std::string& options) {
    const std::string command = "cd " + dir_.string() + " && " + QRXSIM_PATH +
                                " --headless --image image.bin --date 2004-02-03 --time 09:05:07" +
                                " --model '" + kModel + "' --serial '" + kSerial + "' " + options +
                                " 2>stderr.txt";
    const int raw = std::system(command.c_str());
    RunOutcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.stderr_text = slurp(dir_ / "stderr.txt");
    r.summary = r.stderr_text.substr(0, r.stderr_text.find('\n'));
    EXPECT_TRUE(test_support::no_protocol_violations(r.stderr_text));
    return r;
  }

  fs::path record_path() const { return dir_ / "defects" / "qrxlog-run.json"; }

  // The record, once it has passed its schema.
  json record() {
    const std::string validate = std::string("/usr/bin/python3 ") + QRX_SOURCE +
                                 "/tests/support/validate_json.py " + QRX_SOURCE +
                                 "/docs/qrxlog-run.schema.json " + record_path().string();
    EXPECT_EQ(std::system(validate.c_str()), 0) << slurp(record_path());
    return json::parse(slurp(record_path()));
  }

  fs::path dir_;
};

json key(const char* name, const char* text, int value) {
  return {{"key", name}, {"text", text}, {"value", value}, {"used", value}};
}

// The whole record of a complete run, field by field.
TEST_F(RunRecord, ACompleteRunTellsEveryFact) {
  std::ofstream(dir_ / "PCI_CONF.ADR", std::ios::binary) << kDefaultsFile;
  const RunOutcome r = run("");
  ASSERT_EQ(r.status, kComplete) << r.stderr_text;
  EXPECT_EQ(r.summary, "qrxsim: 10 records read, every drive command done; files in defects/");

  json got = record();
  EXPECT_FALSE(got["version"].get<std::string>().empty());
  got.erase("version");
  const json want = {
      {"format", "qrxlog-run"},
      {"format_version", 1},
      {"program", "qrxsim"},
      {"started", "2004-02-03T09:05:07"},
      {"ended", "2004-02-03T09:05:07"},
      {"exit_status", 0},
      {"outcome", "complete"},
      {"meaning", "the run is complete: every file written, every drive command done"},
      {"configuration",
       {{"source", "current directory"},
        {"file", "PCI_CONF.ADR"},
        {"host_file", (dir_ / "PCI_CONF.ADR").string()},
        {"unreadable", false},
        {"values_from", "file"},
        {"keys", json::array({key("QRX_EN", "0001", 0x0001), key("VENDOR", "8086", 0x8086),
                              key("DEVICE", "0003", 0x0003), key("BAR_0", "01E8", 0x01E8),
                              key("OFFSET", "0206", 0x0206), key("PCB_NUM", "0003", 0x0003),
                              key("PCB_REV", "0004", 0x0004), key("PCB_ADR", "0200", 0x0200)})},
        {"warnings", json::array()}}},
      // As the run's last PCI set-up found and left the card (its R and W lines): placed by the
      // set-ups before it.
      {"cards",
       {{"searched", true},
        {"found", 1},
        {"read_back", 1},
        {"pci_error", nullptr},
        {"instances", json::array({{{"index", 0},
                                    {"found", {{"bar0", 0x01E9}, {"bar1", 0x03ED}}},
                                    {"placed", {{"bar0", 0x01E9}, {"bar1", 0x03ED}}}}})}}},
      {"board",
       {{"load", "done"},
        {"first_reply", 0xD9},
        {"load_status", 0x50},
        {"load_status_message", ""},
        {"load_status_ready", true},
        {"command_sent", true},
        {"command_status", 0x50},
        {"command_status_message", ""},
        {"command_status_ready", true}}},
      {"drive",
       {{"model", kModel + std::string(38 - kModel.size(), ' ')},
        {"serial", kSerial + std::string(20 - kSerial.size(), ' ')}}},
      {"records",
       {{"count", kRecords},
        {"read", kRecords},
        {"keys_sorted", kRecords},
        {"sorted_count", kRecords}}},
      {"failed_commands", {{"total", 0}, {"unlisted", 0}, {"runs", json::array()}}},
      {"file_failure", nullptr},
      {"aborted", nullptr},
  };
  EXPECT_EQ(got, want) << json::diff(want, got).dump(2);
}

// Records 3 and 4 (LBA 5 and 6) uncorrectable, record 7 (LBA 9) not found: two runs of failures,
// each record the one before it again.
TEST_F(RunRecord, FailedReadsAreListedWithTheRecordsThatRepeat) {
  const RunOutcome r =
      run("--drive-error-lba 5:0x40 --drive-error-lba 6:0x40 --drive-error-lba 9:0x10");
  ASSERT_EQ(r.status, kReadWithErrors) << r.stderr_text;
  EXPECT_EQ(r.summary,
            "qrxsim: 10 records, 3 reads failed (LBA 5-6, 9): their records repeat the one before; "
            "files in defects/");
  const json got = record();
  EXPECT_EQ(got["outcome"], "read with errors");
  const auto failure = [](int lba, int commands, int record, int error, int code,
                          const char* condition) {
    return json{{"command", "READ SECTORS"},
                {"opcode", 0x20},
                {"lba", lba},
                {"commands", commands},
                {"first_record", record},
                {"last_record", record + commands - 1},
                {"status", 0x51},
                {"error", error},
                {"code", code},
                {"condition", condition},
                {"words_read", 0},
                {"repeats_previous_record", true}};
  };
  const json want = {
      {"total", 3},
      {"unlisted", 0},
      {"runs", json::array({failure(5, 2, 3, 0x40, 3, "uncorrectable data (UNC)"),
                            failure(9, 1, 7, 0x10, 2, "sector ID not found (IDNF)")})}};
  EXPECT_EQ(got["failed_commands"], want) << got["failed_commands"].dump(2);
  EXPECT_EQ(got["records"]["read"], kRecords);
}

// Failures of the resets, IDENTIFY and the log header are named in the line, by what they did to
// the run: no data, or data that came with a condition (a write fault), whose records are then
// no repeats.
TEST_F(RunRecord, FailuresOtherThanRecordReadsAreNamed) {
  const RunOutcome aborted =
      run("--drive-error-command 0xEC:0x04 --drive-error-command 0x10:0x04 --keys x,x");
  ASSERT_EQ(aborted.status, kReadWithErrors) << aborted.stderr_text;
  EXPECT_EQ(
      aborted.summary,
      "qrxsim: 10 records, 2 drive resets failed, IDENTIFY DEVICE delivered no data: model and "
      "serial are not the drive's; files in defects/");
  const json runs = record()["failed_commands"]["runs"];
  ASSERT_EQ(runs.size(), 3u) << runs.dump(2);
  EXPECT_EQ(runs[0]["command"], "RECALIBRATE");
  EXPECT_EQ(runs[0]["lba"], nullptr);
  EXPECT_EQ(runs[0]["first_record"], nullptr);
  EXPECT_EQ(runs[0]["code"], 7);
  EXPECT_EQ(runs[2]["command"], "IDENTIFY DEVICE");
  EXPECT_EQ(runs[2]["words_read"], 0);

  const RunOutcome fault = run("--drive-write-fault --keys x,x");
  ASSERT_EQ(fault.status, kReadWithErrors) << fault.stderr_text;
  EXPECT_EQ(
      fault.summary,
      "qrxsim: 10 records, 2 drive resets failed, IDENTIFY DEVICE reported write fault (DF), "
      "the log header read (LBA 1) reported write fault (DF), 10 reads failed (LBA 2-11); files "
      "in defects/");
  const json reads = record()["failed_commands"]["runs"].back();
  EXPECT_EQ(reads["commands"], kRecords);
  EXPECT_EQ(reads["words_read"], 256);
  EXPECT_EQ(reads["repeats_previous_record"], false);
}

// Where a run that did not complete stopped, in its record and its line.
TEST_F(RunRecord, AFailedOrStoppedRunSaysWhereItEnded) {
  struct Case {
    const char* name;
    std::string options;
    bool read_only_sorted_bin;
    int status;
    std::string summary;
    json file_failure;
    json aborted;
    int records_read;
  };
  // Up to the first record's command under a drive that is never ready: both resets (a prompt
  // and a key each), IDENTIFY and the header (two prompts each).
  const std::string to_the_first_record = "esc,x,esc,x,esc,esc,esc,esc";
  const Case cases[] = {
      {"sorted.bin cannot be made",
       "--keys esc",
       true,
       kFileFailure,
       "qrxsim: FILE CREATE ERROR in the sorted lists (10 records read); the files in defects/ are "
       "incomplete",
       {{"kind", "create"}, {"message", "FILE CREATE ERROR"}, {"stage", "sorted lists"}},
       nullptr,
       kRecords},
      {"Ctrl+C at the failure exit's prompt: the failure and the stop",
       "--keys ctrl-c",
       true,
       kAborted,
       "qrxsim: aborted (Ctrl+C) during the sorted lists; the files in defects/ are incomplete",
       {{"kind", "create"}, {"message", "FILE CREATE ERROR"}, {"stage", "sorted lists"}},
       {{"stage", "sorted lists"}, {"at_record", nullptr}},
       kRecords},
      {"Ctrl+C at a failed reset's key",
       "--drive-error-command 0x10:0x02 --keys ctrl-c",
       false,
       kAborted,
       "qrxsim: aborted (Ctrl+C) during the drive reset; the files in defects/ are incomplete",
       nullptr,
       {{"stage", "drive reset"}, {"at_record", nullptr}},
       0},
      {"Ctrl+C at a record's prompt",
       "--drive-not-ready --keys " + to_the_first_record + ",ctrl-c",
       false,
       kAborted,
       "qrxsim: aborted (Ctrl+C) at record 0 of 65534; the files in defects/ are incomplete",
       nullptr,
       {{"stage", "records"}, {"at_record", 0}},
       0},
      {"no key left", "--drive-not-ready --keys " + to_the_first_record, false, kNoKeysLeft,
       "qrxsim: stopped at a key prompt with no key left at record 0 of 65534; the files in "
       "defects/ are incomplete",
       nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "defects");
    fs::create_directory(dir_ / "defects");
    if (c.read_only_sorted_bin) {
      std::ofstream(dir_ / "defects" / "sorted.bin") << "earlier";
      fs::permissions(dir_ / "defects" / "sorted.bin", fs::perms::owner_read);
    }
    const RunOutcome r = run(c.options);
    ASSERT_EQ(r.status, c.status) << r.stderr_text;
    EXPECT_EQ(r.summary, c.summary);
    const json got = record();
    EXPECT_EQ(got["exit_status"], c.status);
    EXPECT_EQ(got["file_failure"], c.file_failure);
    EXPECT_EQ(got["aborted"], c.aborted);
    EXPECT_EQ(got["records"]["read"], c.records_read);
  }
}

// The bring-up ended the run: no record, and one of an earlier run stays as it was, beside the
// earlier run's files.
TEST_F(RunRecord, ARunThatReadNothingLeavesNoRecord) {
  const struct {
    const char* options;
    std::string summary;
  } cases[] = {
      {"--cards 0 --keys x",
       "qrxsim: nothing was read: Time out: no QRX card with the configured VENDOR and DEVICE on "
       "the PCI bus"},
      {"--board-silent --keys x",
       "qrxsim: nothing was read: Time out: the controller board did not answer"},
      {"--board-status 0x2A --keys x",
       "qrxsim: nothing was read: the board's status after the load is 0x2A (Abort comand)"},
      {"--board-status 0x05 --keys x",
       "qrxsim: nothing was read: the board's status after the load is 0x05"},
  };
  std::ofstream(record_path()) << "an earlier run's record";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const RunOutcome r = run(c.options);
    EXPECT_EQ(r.status, kNothingRead) << r.stderr_text;
    EXPECT_EQ(r.summary, c.summary);
    EXPECT_EQ(slurp(record_path()), "an earlier run's record");
  }
}

// A run that reached the drive overwrites the earlier run's files, so the earlier record goes
// even when this run's record cannot be written (the disk is full).
TEST_F(RunRecord, AnEarlierRecordNeverStandsBesideANewRunsFiles) {
  std::ofstream(record_path()) << "an earlier run's record";
  const RunOutcome r = run("--disk-full-after 10 --keys esc");
  ASSERT_EQ(r.status, kFileFailure) << r.stderr_text;
  EXPECT_FALSE(fs::exists(record_path()));
  EXPECT_EQ(
      r.summary,
      "qrxsim: FILE WRITE ERROR in the log header (0 records read); the files in defects/ are "
      "incomplete; the run record defects/qrxlog-run.json could not be written");
}

}  // namespace
