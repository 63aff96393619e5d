/*
 * Reads the simulator's command line into a `SimRunOptions` and prints the help, both from one
 * table of options. For each argument the parser finds the table row, fetches the value if the row
 * wants one, and hands it to the row's handler, which checks it and stores it. The first failure
 * stops the parse with a message, and what earlier options stored stays in the result. An option
 * given twice keeps its last value.
 */
#include "app/sim_options.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

using Handler = std::function<bool(const std::string& value, SimRunOptions& o, std::string* error)>;

// One row serves parser and help alike. `name` includes the dashes, since it is compared with the
// whole argument. `help` is a `std::string` because some texts are joined with default values at
// run time. `apply` returns false with a reason in `error`; a switch gets an empty value.
struct Option {
  const char* name;
  const char* value_name;  // empty for a switch
  std::string help;
  Handler apply;
};

// A decimal number, or hexadecimal after 0x, from 0 to `max`.
bool parse_number(const std::string& text, uint64_t max, uint64_t* out) {
  // The length test leaves a bare "0x" to the decimal branch, where reading stops at the "x" and
  // the text is refused.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  uint64_t value = 0;
  const auto [stop, ec] = std::from_chars(begin, end, value, hex ? 16 : 10);
  // `from_chars` takes no blanks and, for an unsigned type, no minus sign, and reports overflow
  // through `ec`. The test on `stop` refuses trailing characters: "12k" stops at the "k". `*out`
  // is written only on success.
  if (begin == end || ec != std::errc() || stop != end || value > max) return false;
  *out = value;
  return true;
}

// Builds a handler for a numeric field of the machine options, chosen by member pointer. `max`
// must fit in `T`, because the cast after the check would cut off a larger number.
template <typename T>
Handler number_into(T sim::MachineOptions::*field, uint64_t max) {
  return [field, max](const std::string& v, SimRunOptions& o, std::string* error) {
    uint64_t n;
    if (!parse_number(v, max, &n)) {
      *error = "'" + v + "' is not a number from 0 to " + std::to_string(max);
      return false;
    }
    o.machine.*field = static_cast<T>(n);
    return true;
  };
}

// Splits "A-B-C" (or "A:B:C") into three numbers within their bounds.
bool parse_triple(const std::string& text, char sep, const uint64_t low[3], const uint64_t high[3],
                  uint64_t out[3]) {
  size_t start = 0;
  for (int k = 0; k < 3; ++k) {
    // The third part runs to the end of the text, so a surplus separator lands in it and makes
    // `parse_number` fail. "2024-05-17" is cut at 0 to 4, 5 to 7 and 8 to 10.
    const size_t end = k < 2 ? text.find(sep, start) : text.size();
    if (end == std::string::npos) return false;
    // `parse_number` checks the upper bound, this line the lower one. A failure may leave earlier
    // elements of `out` already written.
    if (!parse_number(text.substr(start, end - start), high[k], &out[k]) || out[k] < low[k]) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

const std::vector<Option>& options() {
  // Built on the first call and unchanged afterwards, so pointers to its rows stay valid.
  static const std::vector<Option> kOptions = {
      {"--image", "FILE", "drive image: raw 512-byte sectors, LBA k at offset 512 x k "
                          "(default: the built-in sample log)",
       [](const std::string& v, SimRunOptions& o, std::string*) {
         o.image_path = v;
         return true;
       }},
      {"--model", "TEXT", "drive model that IDENTIFY DEVICE reports (default: \"" +
                              sim::DriveOptions{}.model + "\")",
       [](const std::string& v, SimRunOptions& o, std::string*) {
         o.machine.drive.model = v;
         return true;
       }},
      {"--serial", "TEXT", "drive serial number (default: \"" + sim::DriveOptions{}.serial + "\")",
       [](const std::string& v, SimRunOptions& o, std::string*) {
         o.machine.drive.serial = v;
         return true;
       }},
      {"--keys", "LIST", "comma-separated keys answered in order: esc, enter, space, tab, comma, "
                         "up, down, left, right, f1..f10 or one character (default: the "
                         "terminal's keyboard; without a terminal a key prompt ends the run with "
                         "status 3)",
       [](const std::string& v, SimRunOptions& o, std::string* error) {
         // A trial load, so that a bad list is reported while the options are parsed; only the
         // text is kept.
         sim::ScriptedKeyboard probe;
         if (!probe.load(v, error)) return false;
         o.keys = v;
         o.keys_given = true;
         return true;
       }},
      {"--date", "YYYY-MM-DD", "the date the program sees (default: today)",
       [](const std::string& v, SimRunOptions& o, std::string* error) {
         const uint64_t low[3] = {1980, 1, 1}, high[3] = {9999, 12, 31};
         uint64_t d[3];
         if (!parse_triple(v, '-', low, high, d)) {
           *error = "'" + v + "' is not a date YYYY-MM-DD";
           return false;
         }
         // The flag is shared with `--time`; each of the two options fills just its own three
         // calendar fields.
         o.machine.fixed_calendar = true;
         o.machine.calendar.year = static_cast<uint16_t>(d[0]);
         o.machine.calendar.month = static_cast<uint8_t>(d[1]);
         o.machine.calendar.day = static_cast<uint8_t>(d[2]);
         return true;
       }},
      {"--time", "HH:MM:SS", "the time of day the program sees (default: now)",
       [](const std::string& v, SimRunOptions& o, std::string* error) {
         const uint64_t low[3] = {0, 0, 0}, high[3] = {23, 59, 59};
         uint64_t t[3];
         if (!parse_triple(v, ':', low, high, t)) {
           *error = "'" + v + "' is not a time HH:MM:SS";
           return false;
         }
         o.machine.fixed_calendar = true;
         o.machine.calendar.hour = static_cast<uint8_t>(t[0]);
         o.machine.calendar.minute = static_cast<uint8_t>(t[1]);
         o.machine.calendar.second = static_cast<uint8_t>(t[2]);
         return true;
       }},
      {"--screen", "FILE", "write the final 80x25 screen there as 25 lines of UTF-8 text",
       [](const std::string& v, SimRunOptions& o, std::string*) {
         o.screen_path = v;
         return true;
       }},
      {"--headless", "", "show nothing on the terminal",
       [](const std::string&, SimRunOptions& o, std::string*) {
         o.headless = true;
         return true;
       }},
      {"--cards", "N", "QRX cards on the PCI bus, 0 to 4 (default: 1); the drive is on the first",
       number_into(&sim::MachineOptions::cards, sim::Machine::kMaxCards)},
      {"--c-drive", "DIR", "host directory that stands for C:\\ (default: none)",
       [](const std::string& v, SimRunOptions& o, std::string*) {
         o.machine.c_drive_dir = v;
         return true;
       }},
      {"--realtime", "", "let delays take real time (default: virtual time, as fast as possible)",
       [](const std::string&, SimRunOptions& o, std::string*) {
         o.machine.realtime = true;
         return true;
       }},
      {"--disk-full-after", "BYTES", "the disk fills up after this many bytes are written",
       [](const std::string& v, SimRunOptions& o, std::string* error) {
         uint64_t n;
         // The bound is that of the signed field, so the cast below cannot turn negative.
         if (!parse_number(v, INT64_MAX, &n)) {
           *error = "'" + v + "' is not a number of bytes";
           return false;
         }
         o.machine.disk.full_after_bytes = static_cast<int64_t>(n);
         return true;
       }},
      {"--help", "", "show this text",
       [](const std::string&, SimRunOptions& o, std::string*) {
         // Only sets a flag: parsing goes on, and a bad option after it still fails.
         o.help = true;
         return true;
       }},
  };
  return kOptions;
}

}  // namespace

bool parse_sim_options(int argc, char** argv, SimRunOptions* out, std::string* error) {
  for (int k = 1; k < argc; ++k) {
    std::string arg = argv[k];
    std::string value;
    bool has_inline_value = false;
    // Only the first "=" splits, so "--model=A=B" gives the value "A=B". The value has to be
    // copied before `arg` is cut down to the name.
    if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_inline_value = true;
    }
    const Option* option = nullptr;
    for (const Option& o : options()) {
      // Names must match in full; abbreviations are unknown options.
      if (arg == o.name) option = &o;
    }
    if (option == nullptr) {
      *error = "unknown option '" + arg + "'";
      return false;
    }
    const bool takes_value = option->value_name[0] != '\0';
    if (!takes_value && has_inline_value) {
      *error = "option " + arg + " takes no value";
      return false;
    }
    if (takes_value && !has_inline_value) {
      if (k + 1 >= argc) {
        *error = "option " + arg + " needs a value " + option->value_name;
        return false;
      }
      // Takes the next argument whatever it looks like, even one that starts with dashes, and
      // moves `k` on so that the loop does not read it as an option. An inline "--model=" counts
      // as a value, an empty one.
      value = argv[++k];
    }
    std::string why;
    // The handler gives only the reason; the option's name is put in front here, as in "option
    // --date: '5' is not a date YYYY-MM-DD".
    if (!option->apply(value, *out, &why)) {
      *error = "option " + arg + ": " + why;
      return false;
    }
  }
  return true;
}

std::string sim_options_help() {
  std::string text =
      "usage: qrxsim [OPTION]...\n"
      "Runs qrxlog on a simulated PC with the QRX card, its controller board and an ATA drive.\n"
      "Like the program, it works in the current directory: PCI_CONF.ADR is read from there\n"
      "and the five output files go to its directory defects, which must exist.\n\n";
  for (const Option& o : options()) {
    std::string left = std::string("  ") + o.name;
    if (o.value_name[0] != '\0') left += std::string(" ") + o.value_name;
    // The help texts start in column 26, counted from 0. "  --disk-full-after BYTES" has 25
    // characters and so still gets one blank; a left part of 26 or more would push its help onto a
    // line of its own.
    if (left.size() < 26) left.resize(26, ' ');
    else left += "\n" + std::string(26, ' ');
    text += left + o.help + "\n";
  }
  text +=
      "\nExit status: the program's (0 done, 1 after a file failure), 2 for a bad option,\n"
      "3 when the program waits for a key and none is left.\n";
  return text;
}
