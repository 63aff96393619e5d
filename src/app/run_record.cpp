/*
 * Turns the facts gathered during a run into one JSON document. run_record_json opens the outer
 * object and passes the same JsonWriter to one function per section, so the order of those calls
 * is the order of the members in the text. The sections read shared state (run_facts, card_config,
 * convert_run) and change none of it. A fact that the run did not get to is mostly written as null
 * or left out, so that a reader can tell it from a real zero.
 */
#include "app/run_record.h"

#include <cstdio>
#include <cstring>

#include "app/json_writer.h"
#include "app/run_terms.h"
#include "card/card_config.h"
#include "card/config_check.h"
#include "card/controller_status.h"
#include "convert/log_stages.h"
#include "platform/exit_status.h"
#include "platform/process_state.h"

#ifndef QRX_VERSION
#error "QRX_VERSION must hold the project's version"
#endif

namespace {

constexpr int kWordBits = 16;

std::string iso_time(const platform::CalendarTime& t) {
  char text[32];
  // Zero padding keeps the fields at a fixed width, so the texts sort by time; no zone offset is
  // written.
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

// A text field of the program state, up to its zero byte.
std::string field_text(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

const char* source_name(ConfigSource source) {
  // Without a default label a compiler can warn when a new source is not handled here; kNoFile
  // leaves the switch for the common return.
  switch (source) {
    case ConfigSource::kCurrentDirectory:
      return "current directory";
    case ConfigSource::kCDrive:
      return "C:\\";
    case ConfigSource::kNoFile:
      break;
  }
  return "none";
}

void write_configuration(JsonWriter& json) {
  const ConfigReading& reading = run_facts.config;
  json.key("configuration").begin_object();
  json.key("source").string(source_name(reading.source));
  const char* dos = cfg_file_path(reading.source);
  // The argument is converted to a string_view before the call, and a null pointer must not be;
  // the empty text stands in for it and is not written, since null goes out instead.
  json.key("file").string_or_null(dos != nullptr, dos != nullptr ? dos : "");
  json.key("host_file").string_or_null(dos != nullptr, config_host_file(reading.source));
  json.key("unreadable").boolean(reading.unreadable);
  json.key("values_from").string(reading.complete ? "file" : "defaults");
  json.key("keys").begin_array();
  for (int k = 0; k < kConfigKeyCount; ++k) {
    const ConfigKeyReading& key = reading.keys[k];
    json.begin_object();
    json.key("key").string(kCfgKeys[k].name);
    json.key("text").string_or_null(key.found, config_text(key));
    // "value" is what the file's text gave, "used" what the program runs with. They part when
    // another key is missing and the defaults apply to all.
    json.key("value").number_or_null(key.found, key.value);
    json.key("used").number(card_config.*kCfgKeys[k].field);
    json.end_object();
  }
  json.end_array();
  json.key("warnings").begin_array();
  for (const std::string& warning : config_warnings(reading, card_config)) json.string(warning);
  json.end_array();
  json.end_object();
}

// A BAR as its two words give it, high word first.
int64_t bar(const uint16_t (&words)[kSurveyBarWords], int low) {
  // The high word is widened to 64 bits before the shift, so a BAR with its top bit set stays
  // positive: words 0x1000 and 0xF000 give 0xF0001000, written as 4026535936.
  return int64_t{words[low + 1]} << kWordBits | words[low];
}

// The BARs of one instance, or null when the set-up did not reach it.
void write_bars(JsonWriter& json, const char* name, bool reached,
                const uint16_t (&words)[kSurveyBarWords]) {
  if (!reached) {
    json.key(name).null();
    return;
  }
  json.key(name).begin_object();
  // Each BAR takes two words of the array, so bar0 starts at word 0 and bar1 at word 2.
  json.key("bar0").number(bar(words, 0));
  json.key("bar1").number(bar(words, 2));
  json.end_object();
}

void write_cards(JsonWriter& json) {
  const CardSurvey& survey = run_facts.cards;
  json.key("cards").begin_object();
  json.key("searched").boolean(survey.asked);
  json.key("found").number(survey.found);
  json.key("read_back").number(survey.read_back);
  // Code 0 means that no PCI call failed, and is written as null.
  json.key("pci_error").number_or_null(survey.failure_code != 0, survey.failure_code);
  json.key("instances").begin_array();
  // Runs to the larger of the two counts, so that no instance is dropped: with 2 found and 1 read
  // back there are two entries, and the second has null for "placed".
  for (int k = 0; k < survey.found || k < survey.read_back; ++k) {
    json.begin_object();
    json.key("index").number(k);
    write_bars(json, "found", k < survey.found, survey.bars_found[k]);
    write_bars(json, "placed", k < survey.read_back, survey.bars_placed[k]);
    json.end_object();
  }
  json.end_array();
  json.end_object();
}

void write_status(JsonWriter& json, const char* name, uint8_t status) {
  json.key(name).number(status);
  const char* message = pcb_status_message(status);
  // Declared outside the if because message may point into it until the text is written below.
  char unknown[32];
  if (message == nullptr) {
    std::snprintf(unknown, sizeof unknown, kUnknownStatusFormat, status);
    message = unknown;
  }
  json.key((std::string(name) + "_message").c_str()).string(message);
  json.key((std::string(name) + "_ready").c_str()).boolean(pcb_status_ready(status));
}

void write_board(JsonWriter& json) {
  const BoardReport& board = run_facts.board;
  json.key("board").begin_object();
  json.key("load").string(board_load_name(board.load));
  // The first reply and the load status are written only for a finished load; otherwise these
  // members are absent, not null. The command status below follows the same rule.
  if (board.load == BoardLoad::kDone) {
    json.key("first_reply").number(board.first_reply);
    write_status(json, "load_status", board.load_status);
  }
  json.key("command_sent").boolean(board.command_sent);
  if (board.command_sent) write_status(json, "command_status", board.command_status);
  json.end_object();
}

void write_drive(JsonWriter& json) {
  json.key("drive").begin_object();
  json.key("model").string(field_text(convert_run.model_text, sizeof convert_run.model_text));
  json.key("serial").string(field_text(convert_run.serial_text, sizeof convert_run.serial_text));
  json.end_object();
  json.key("records").begin_object();
  // The count is known only once the stage is past the log header. Until then it goes out as null,
  // so that it is not taken for an empty log.
  const bool counted = run_facts.stage > RunStage::kLogHeader;
  json.key("count").number_or_null(counted, convert_run.record_count);
  json.key("read").number(records_read());
  json.key("keys_sorted").number(convert_run.stored_count);
  json.key("sorted_count").number(convert_run.sorted_count);
  json.end_object();
}

// One entry covers a run of failed commands at consecutive records, with one set of status, error
// and code for them all.
void write_failure(JsonWriter& json, const DriveFailure& f) {
  json.begin_object();
  json.key("command").string(drive_command_name(f.command));
  json.key("opcode").number(f.command);
  json.key("lba").number_or_null(f.has_lba, f.first_lba);
  json.key("commands").number(f.commands);
  // A command that belongs to no record, such as IDENTIFY, has kNoRecord here; both record members
  // are then null.
  const bool record = f.first_record != kNoRecord;
  json.key("first_record").number_or_null(record, f.first_record);
  // The last record is included: 3 commands from record 100 end at 102.
  json.key("last_record").number_or_null(record, f.first_record + f.commands - 1);
  json.key("status").number(f.status);
  json.key("error").number_or_null(f.error_read, f.error);
  json.key("code").number(f.code);
  json.key("condition").string(drive_condition_name(f.code));
  json.key("words_read").number(f.words_read);
  // No word reached the buffer: the record is the one before it again, under its own number.
  json.key("repeats_previous_record").boolean(record && f.words_read == 0);
  json.end_object();
}

void write_failed_commands(JsonWriter& json) {
  const DriveFailures& failures = run_facts.drive_failures;
  json.key("failed_commands").begin_object();
  json.key("total").number(failures.total);
  json.key("unlisted").number(failures.unlisted);
  json.key("runs").begin_array();
  // Only the first `listed` entries are filled. Failures beyond them appear in no run, only in
  // "unlisted".
  for (int k = 0; k < failures.listed; ++k) write_failure(json, failures.runs[k]);
  json.end_array();
  json.end_object();
}

void write_end(JsonWriter& json, int status) {
  // The key is written ahead of the branch, so each path must add exactly one value after it; the
  // same holds for "aborted" below.
  json.key("file_failure");
  if (run_facts.file_failure != 0) {
    json.begin_object();
    json.key("kind").string(file_failure_name(run_facts.file_failure));
    json.key("message").string(
        log_failure_message(static_cast<FileFailure>(run_facts.file_failure)));
    json.key("stage").string(run_stage_name(run_facts.file_failure_stage));
    json.end_object();
  } else {
    json.null();
  }
  json.key("aborted");
  if (status == exit_status::kAborted) {
    json.begin_object();
    json.key("stage").string(run_stage_name(run_facts.stage));
    // The record number means something only while records are being read; in another stage it is
    // null.
    json.key("at_record").number_or_null(run_facts.stage == RunStage::kRecords, run_facts.record);
    json.end_object();
  } else {
    json.null();
  }
}

}  // namespace

// The pointers in `end` and the shared state must be valid for the call; the result is a string of
// its own.
std::string run_record_json(const RunEnd& end) {
  JsonWriter json;
  json.begin_object();
  json.key("format").string("qrxlog-run");
  json.key("format_version").number(kRunRecordFormatVersion);
  json.key("program").string(end.program);
  json.key("version").string(QRX_VERSION);
  json.key("started").string(iso_time(run_facts.started));
  json.key("ended").string(iso_time(end.ended));
  json.key("exit_status").number(end.status);
  json.key("outcome").string(exit_status::name(end.status));
  json.key("meaning").string(exit_status::meaning(end.status));
  write_configuration(json);
  write_cards(json);
  write_board(json);
  write_drive(json);
  write_failed_commands(json);
  write_end(json, end.status);
  json.end_object();
  return json.text();
}
