/*
 * Turns qrxsim's command line into the caller's SimRunOptions by way of one table, whose rows pair
 * an option's name and help text with the handler that checks and stores its value. Handlers are
 * mostly templates over a member pointer, so a row alone fixes the field and its range. They write
 * straight into the options, and several reach the same drive timings, so the order of the
 * arguments can change the outcome. The help is built from the same table.
 */
#include "qrxsim/sim_options.h"

#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "options/option_table.h"
#include "qrxsim/sim_paths.h"
#include "sim/core/protocol_monitor.h"
#include "sim/number_text.h"
#include "sim/personalities.h"

namespace {

using sim::kDecimal;
using sim::parse_digits;
using sim::parse_number;

// Splits "A-B-C" (or "A:B:C") into three decimal numbers within their bounds: a calendar is
// written in decimal only.
bool parse_triple(const std::string& text, char sep, const uint64_t low[3], const uint64_t high[3],
                  uint64_t out[3]) {
  size_t start = 0;
  for (int k = 0; k < 3; ++k) {
    // The last part takes all the text that is left, so a surplus separator ends up inside it and
    // is refused as a non-digit: "1-2-3-4" gives the parts 1, 2 and 3-4.
    const size_t end = k < 2 ? text.find(sep, start) : text.size();
    if (end == std::string::npos) return false;
    const std::string part = text.substr(start, end - start);
    // An empty part, a sign or a 0x prefix fails here, while the number of digits is free, so
    // 2024-1-5 passes as a date. Parts before the failing one have already been stored in out.
    if (!parse_digits(part.data(), part.data() + part.size(), kDecimal, high[k], &out[k]) ||
        out[k] < low[k]) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

constexpr uint64_t kFebruary = 2;

// The month must be 1 to 12, since it indexes the table unchecked; the caller's bounds see to
// that.
uint64_t days_in_month(uint64_t year, uint64_t month) {
  static constexpr uint64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Century years are leap only when 400 divides them: 2000 has a 29 February, 2100 has none.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return kDays[month - 1] + (month == kFebruary && leap ? 1 : 0);
}

// "A:B", two numbers, each from 0 to its maximum.
bool parse_pair(const std::string& text, uint64_t max_a, uint64_t max_b, uint64_t* a, uint64_t* b) {
  // The first colon splits the text, so a second one falls into B and makes it fail. A may already
  // be written when B is refused.
  const size_t colon = text.find(':');
  return colon != std::string::npos && parse_number(text.substr(0, colon), max_a, a) &&
         parse_number(text.substr(colon + 1), max_b, b);
}

constexpr uint64_t kByteMax = 0xFF;
constexpr uint64_t kWordMax = 0xFFFF;
constexpr uint64_t kLoadPollMs = 100;

using sim::hex_byte;
using sim::hex_word;
constexpr uint64_t kLba28Max = 0x0FFFFFFF;
constexpr uint32_t kWordsPerSector = 256;

// A row of the table names what it sets by one member pointer, into the options or one of their
// parts. part_of only names the type of the part a member is in.
template <class Part, class T>
Part part_of(T Part::*);

template <auto member>
auto& field(SimRunOptions& o) {
  sim::MachineOptions& m = o.machine;
  // Each type occurs once in this tuple of references, which lets std::get choose a part by type:
  // &Board::silent belongs to BoardOptions, so it reaches m.board. A new options struct has to be
  // added here before a row can name its members.
  const auto parts = std::tie(o, m, m.board, m.drive, m.drive.faults, m.disk, m.calendar);
  return std::get<decltype(part_of(member))&>(parts).*member;
}

// A number already checked against the range of its option, stored as the type of `to`.
template <class T>
void store(T& to, uint64_t n) {
  // The cast drops high bits without notice, so the maximum in an option's row has to fit the
  // field it fills.
  to = static_cast<T>(n);
}

using Option = options::Option<SimRunOptions>;

// A switch that sets its field to `value`.
template <auto member, auto value = true>
bool set_to(const std::string&, SimRunOptions& o, std::string*) {
  field<member>(o) = value;
  return true;
}

bool any_text(const std::string&, std::string*) {
  return true;
}

// Text for its field, once `check` takes it.
template <auto member, auto check = any_text>
bool text(const std::string& v, SimRunOptions& o, std::string* error) {
  // Stored before the check, so a refused value stays in the options; the whole parse then fails,
  // and sim_main stops without using them.
  field<member>(o) = v;
  return check(v, error);
}

// A number from 0 to `max`, for a field or for a named function that stores it.
template <uint64_t max, auto target>
bool number(const std::string& v, SimRunOptions& o, std::string* error) {
  uint64_t n;
  if (!parse_number(v, max, &n)) {
    *error = "'" + v + "' is not a number from 0 to " + std::to_string(max);
    return false;
  }
  // The choice is made at compile time, because field() cannot be instantiated with a function and
  // a member pointer cannot be called like one.
  if constexpr (std::is_member_object_pointer_v<decltype(target)>) {
    store(field<target>(o), n);
  } else {
    target(o, n);
  }
  return true;
}

bool set_keys(const std::string& v, SimRunOptions& o, std::string* error) {
  // A throwaway keyboard loads the list only to find out whether it is valid. The text itself is
  // kept and loaded again once the machine exists, where the result is no longer looked at.
  sim::ScriptedKeyboard probe;
  if (!probe.load(v, error)) return false;
  o.keys = v;
  o.keys_given = true;
  return true;
}

using Calendar = platform::CalendarTime;

// Three fields of the calendar the program sees, the date or the time of day, which no longer
// follow the host's clock; the other three still do.
template <auto fixed, auto first, auto second, auto third>
void fix_calendar(SimRunOptions& o, const uint64_t values[3]) {
  o.machine.*fixed = true;
  store(field<first>(o), values[0]);
  store(field<second>(o), values[1]);
  store(field<third>(o), values[2]);
}

bool set_date(const std::string& v, SimRunOptions& o, std::string* error) {
  const uint64_t low[3] = {1980, 1, 1}, high[3] = {9999, 12, 31};
  uint64_t d[3];
  // The order matters: parse_triple has to hold the month to 1 to 12 before days_in_month uses it
  // as an index. Its bound of 31 days is only the widest; 2023-02-29 passes it and is refused
  // here, as 29 > 28, while 2024-02-29 is taken.
  if (!parse_triple(v, '-', low, high, d) || d[2] > days_in_month(d[0], d[1])) {
    *error = "'" + v + "' is not a date YYYY-MM-DD";
    return false;
  }
  fix_calendar<&sim::MachineOptions::fixed_date, &Calendar::year, &Calendar::month, &Calendar::day>(
      o, d);
  return true;
}

bool set_time(const std::string& v, SimRunOptions& o, std::string* error) {
  // These ranges do not depend on each other, so no second check follows as for the date. 24:00:00
  // and a leap second's 60 are out of range.
  const uint64_t low[3] = {0, 0, 0}, high[3] = {23, 59, 59};
  uint64_t t[3];
  if (!parse_triple(v, ':', low, high, t)) {
    *error = "'" + v + "' is not a time HH:MM:SS";
    return false;
  }
  fix_calendar<&sim::MachineOptions::fixed_time, &Calendar::hour, &Calendar::minute,
               &Calendar::second>(o, t);
  return true;
}

// Named arrays, because a string literal cannot be a template argument; they only word the error
// message.
constexpr char kAtLba[] = "LBA", kAtCommand[] = "CMD";

// AT:ERROR, where the error strikes (a sector or a command opcode, up to `at_max`) and the error
// register value, added to the drive's faults.
template <auto at, uint64_t at_max, const char* at_name>
bool add_drive_error(const std::string& v, SimRunOptions& o, std::string* error) {
  uint64_t where, value;
  // Both numbers are in hand before the fault is built, so a bad pair adds nothing. "0x10:0x40"
  // gives where 16 and value 64.
  if (!parse_pair(v, at_max, kByteMax, &where, &value)) {
    *error = "'" + v + "' is not " + at_name + ":ERROR (numbers; 0x for hexadecimal)";
    return false;
  }
  sim::ErrorFault fault;
  fault.error = static_cast<uint8_t>(value);
  store(fault.*at, where);
  o.machine.drive.faults.errors.push_back(fault);
  return true;
}

// The load outlasts N of the program's polls, which come 100 ms apart.
void set_load_polls(SimRunOptions& o, uint64_t n) {
  // The load lasts one interval beyond N: 400 ms for N = 3, and still 100 ms for N = 0. The
  // default in the help undoes this sum with load_ms / 100 - 1, so the two have to change
  // together.
  o.machine.board.load_ms = (n + 1) * kLoadPollMs;
}

// One busy phase for every command the program gives, up to its data or its end.
void set_busy_us(SimRunOptions& o, uint64_t n) {
  sim::DriveTiming& t = o.machine.drive.timing;
  // The later sectors' and the abort's times stay as they are, so even with N = 0 a drive can
  // still be busy between sectors.
  for (uint32_t* busy : {&t.recalibrate_us, &t.identify_us, &t.first_sector_us}) store(*busy, n);
}

bool set_personality(const std::string& v, SimRunOptions& o, std::string* error) {
  const sim::Personality* personality = sim::find_personality(v);
  if (personality == nullptr) {
    *error = "'" + v + "' is not a personality; see --help";
    return false;
  }
  // This acts on the options gathered so far: ata-fast and ata-era replace the whole timing
  // struct, so they overwrite an earlier --drive-busy-us or spin-up, whereas either of these given
  // after them keeps its effect.
  personality->apply(o.machine);
  return true;
}

std::string personalities_help() {
  std::string text =
      "a set of options that stands for another device, applied where it stands among the "
      "options (repeatable):";
  for (const sim::Personality& p : sim::personalities()) {
    text += std::string(" ") + p.name + ": " + p.description + ";";
  }
  // Each entry ends in a semicolon, and the last one becomes the full stop. The list is a fixed,
  // non-empty table, so the character replaced is not the colon of the introduction.
  text.back() = '.';
  return text;
}

using Board = sim::BoardOptions;
using Drive = sim::DriveOptions;
using Faults = sim::DriveFaults;

const options::CommandLine<SimRunOptions>& command_line() {
  // Built once, on the first call, and kept, so the reference handed out stays valid. Defaults
  // taken from Board{}, Drive{} or DriveTiming{} follow their structs; those written out in words,
  // such as the one card of --cards, have to be kept in step by hand.
  static const std::vector<Option> kOptions = {
      {"--image", "FILE",
       "drive image: raw 512-byte sectors, LBA k at offset 512 x k "
       "(default: the built-in sample log)",
       text<&SimRunOptions::image_path, check_drive_image>},
      {"--model", "TEXT",
       "drive model that IDENTIFY DEVICE reports (default: \"" + Drive{}.model + "\")",
       text<&Drive::model>},
      {"--serial", "TEXT", "drive serial number (default: \"" + Drive{}.serial + "\")",
       text<&Drive::serial>},
      {"--keys", "LIST",
       "comma-separated keys answered in order: esc, enter, space, tab, comma, "
       "ctrl-c (stops the run), up, down, left, right, f1..f10 or one character "
       "(default: the terminal's keyboard; without a terminal a key prompt ends "
       "the run with status 3)",
       set_keys},
      {"--date", "YYYY-MM-DD", "the date the program sees (default: today)", set_date},
      {"--time", "HH:MM:SS", "the time of day the program sees (default: now)", set_time},
      {"--screen", "FILE", "write the final 80x25 screen there as 25 lines of UTF-8 text",
       text<&SimRunOptions::screen_path, check_named>},
      {"--headless", "", "show nothing on the terminal", set_to<&SimRunOptions::headless>},
      {"--cards", "N", "QRX cards on the PCI bus, 0 to 4 (default: 1); the drive is on the first",
       number<sim::Machine::kMaxCards, &sim::MachineOptions::cards>},
      {"--c-drive", "DIR", "host directory that stands for C:\\ (default: none)",
       text<&sim::MachineOptions::c_drive_dir, check_directory>},
      {"--realtime", "", "let delays take real time (default: virtual time, as fast as possible)",
       set_to<&sim::MachineOptions::realtime>},
      {"--board-silent", "", "the controller board never answers the link", set_to<&Board::silent>},
      {"--board-ack-stuck", "", "the board's acknowledge bit is stuck at 1",
       set_to<&Board::ack_stuck>},
      {"--board-first-reply", "BYTE",
       "the board's first reply after the load frame (default: " +
           hex_byte(Board{}.load_first_reply) + ", loading)",
       number<kByteMax, &Board::load_first_reply>},
      {"--board-load-polls", "N",
       "polls the load takes before 0xFF (default: " +
           std::to_string(Board{}.load_ms / kLoadPollMs - 1) + ")",
       number<INT32_MAX, set_load_polls>},
      {"--board-number", "BYTE",
       "the board's number, which the load frame must name (default: " +
           std::to_string(Board{}.number) + ")",
       number<kByteMax, &Board::number>},
      {"--board-revision", "BYTE",
       "the board's revision, which the load frame must name (default: " +
           std::to_string(Board{}.revision) + "; 0 needs 8 s more after the load)",
       number<kByteMax, &Board::revision>},
      {"--board-address", "WORD",
       "the address of the board's image, which the load frame must name (default: " +
           hex_word(Board{}.image_address) + ")",
       number<kWordMax, &Board::image_address>},
      {"--board-status", "BYTE",
       "the board's status after the load (default: " + hex_byte(Board{}.load_status) + ", ready)",
       number<kByteMax, &Board::load_status>},
      {"--board-command-reply", "BYTE",
       "the board's reply to the command byte (default: " + hex_byte(Board{}.command_reply) +
           ", go on)",
       number<kByteMax, &Board::command_reply>},
      {"--board-command-status", "BYTE",
       "the board's status after the command (default: " + hex_byte(Board{}.command_status) + ")",
       number<kByteMax, &Board::command_status>},
      {"--timer-stuck", "", "the card timer's count never moves", set_to<&Board::timer_stuck>},
      {"--drive-busy", "", "the drive stays busy and takes no command",
       set_to<&Faults::stays_busy>},
      {"--drive-not-ready", "", "the drive never shows DRDY", set_to<&Faults::never_ready>},
      {"--drive-no-seek", "", "the drive never shows seek complete (DSC)",
       set_to<&Faults::seek_incomplete>},
      {"--drive-write-fault", "", "the drive shows a write fault (DF)",
       set_to<&Faults::write_fault>},
      {"--drive-corrected", "", "the drive shows corrected data (CORR)",
       set_to<&Faults::corrected_data>},
      {"--drive-error-lba", "LBA:ERROR",
       "a READ SECTORS that reaches LBA ends with ERR and this error register (repeatable)",
       add_drive_error<&sim::ErrorFault::lba, kLba28Max, kAtLba>},
      {"--drive-error-command", "CMD:ERROR",
       "command CMD ends with ERR and this error register (repeatable)",
       add_drive_error<&sim::ErrorFault::command, kByteMax, kAtCommand>},
      {"--drive-no-drq", "", "read commands end without a data phase",
       set_to<&Faults::no_drq_after_read>},
      {"--drive-busy-after-sector", "", "the drive hangs busy after the first sector it delivers",
       set_to<&Faults::busy_after_words, kWordsPerSector>},
      {"--drive-busy-us", "N",
       "the busy phase of every command up to its data or its end, in microseconds of card "
       "time (default: each command's own: RECALIBRATE " +
           std::to_string(sim::DriveTiming{}.recalibrate_us) + ", IDENTIFY DEVICE " +
           std::to_string(sim::DriveTiming{}.identify_us) + ", READ SECTORS " +
           std::to_string(sim::DriveTiming{}.first_sector_us) + ")",
       number<UINT32_MAX, set_busy_us>},
      {"--drive-capacity", "SECTORS",
       "the sectors the drive has, as IDENTIFY DEVICE reports them; a read beyond them fails "
       "(default: as many as the image holds; an image shorter reads as zeros beyond its end)",
       number<kLba28Max, &Drive::capacity_sectors>},
      {"--drive-status-stuck", "BYTE",
       "the drive's status register always reads BYTE, whatever the drive is doing",
       number<kByteMax, &Faults::stuck_status>},
      {"--personality", "NAME", personalities_help(), set_personality},
      {"--disk-full-after", "BYTES", "the disk fills up after this many bytes are written",
       number<INT64_MAX, &sim::DiskOptions::full_after_bytes>},
      {"--help", "", "show this text", set_to<&SimRunOptions::help>},
  };
  static const options::CommandLine<SimRunOptions> kLine = {
      .options = kOptions,
      .value_after_equals = true,
  };
  return kLine;
}

// The reason for a refused command line, as qrxsim words it.
std::string refusal_text(const options::Refusal& refusal) {
  using Kind = options::Refusal::Kind;
  const std::string& arg = refusal.argument;
  switch (refusal.kind) {
    case Kind::kValueGiven:
      return "option " + arg + " takes no value";
    case Kind::kValueMissing:
      return "option " + arg + " needs a value " + std::string(refusal.value_name);
    case Kind::kValueRefused:
    case Kind::kOperandRefused:
      // The reason is the text a handler left in its error string, so a handler that returns false
      // has to set one, or the message ends at the colon.
      return "option " + arg + ": " + refusal.reason;
    case Kind::kUnknownOption:
      break;
  }
  return "unknown option '" + arg + "'";
}

constexpr options::HelpLayout kHelpLayout = {.indent = 26, .width = 80};

}  // namespace

bool parse_sim_options(int argc, char** argv, SimRunOptions* out, std::string* error) {
  // Parsing starts at argument 1, past the program's name. Handlers write to out as they go, so
  // after a refusal it can hold a mix of new values and defaults and should not be used.
  const std::optional<options::Refusal> refusal =
      options::parse(command_line(), 1, argc, argv, *out);
  if (refusal) *error = refusal_text(*refusal);
  return !refusal;
}

std::string sim_options_help() {
  std::string text =
      "usage: qrxsim [OPTION]...\n"
      "Runs qrxlog on a simulated PC: the QRX card, its controller board, an ATA drive.\n"
      "Like the program it works in the current directory: PCI_CONF.ADR is read there,\n"
      "and the five output files go to its directory defects, which must exist.\n\n";
  // A new row of the table appears here by itself; the exit statuses below are plain text and have
  // to follow the exit_status constants and sim_main's order of precedence.
  text += options::help_lines(command_line(), kHelpLayout);
  text +=
      "\nExit status: the program's: 0 complete, 1 after a file failure, 9 read with\n"
      "errors (the files complete, some drive commands failed), 10 nothing read (the\n"
      "card's bring-up ended the run), 130 stopped by Ctrl+C (ctrl-c in --keys); and\n"
      "2 for a bad option, 3 when the program waits for a key and none is left, 8 when\n"
      "a simulated device recorded protocol violations (listed on standard error),\n"
      "whatever the program's; short of those, 12 when the configuration names\n"
      "another board than the simulated one (each mismatch on a line of its own).\n"
      "A standard output that cannot be written is a file failure too: 1.\n";
  return text;
}
