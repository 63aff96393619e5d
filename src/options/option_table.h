// A command line as one table of options: the same rows parse the arguments and write the
// option lines and the synopsis of --help, so that the help cannot drift from what is taken.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace options {

// Where an option stands in the synopsis: in brackets of its own, in the previous option's
// brackets as the other choice ("[--json | --tty]"), or not at all.
enum class Synopsis { kBracket, kOrPrevious, kLeftOut };

// What --help says of an option.
struct OptionText {
  std::string_view name;
  std::string_view value_name;
  std::string_view help;
  Synopsis synopsis;
};

// Takes the value (empty for a switch) into the settings, or refuses it with the reason.
template <class Settings>
using Apply = bool (*)(const std::string& value, Settings& settings, std::string* reason);

template <class Settings>
struct Option {
  std::string_view name;        // "--html"
  std::string_view value_name;  // "FILE"; empty for a switch
  std::string help;             // empty: no line of its own in the help
  Apply<Settings> apply;
  Synopsis synopsis = Synopsis::kBracket;

  OptionText text() const { return {name, value_name, help, synopsis}; }
};

// The settings type that a member pointer points into.
template <class T, class Settings>
Settings settings_of(T Settings::*);

// The apply of a switch that turns on one flag of the settings.
template <auto flag>
bool turn_on(const std::string&, decltype(settings_of(flag))& settings, std::string*) {
  settings.*flag = true;
  return true;
}

// Why the arguments were refused. Each program words it in its own way.
struct Refusal {
  enum class Kind {
    kUnknownOption,   // no row names it (or it is an operand, where none is taken)
    kValueMissing,    // the last argument, and the option takes a value
    kValueGiven,      // "--switch=value"
    kValueRefused,    // the option's own check refused its value: `reason`
    kOperandRefused,  // the operand rule refused it: `reason`
  };
  Kind kind;
  std::string argument;         // the option as named (before any '='), or the operand
  std::string_view value_name;  // kValueMissing: what the option takes
  std::string reason;
};

// The usual rule: an argument that starts with '-' is an option, "-" alone an operand.
bool dash_names_option(std::string_view argument);

template <class Settings>
struct CommandLine {
  std::span<const Option<Settings>> options;
  // Which arguments name options; the others are operands.
  bool (*names_option)(std::string_view argument) = dash_names_option;
  // What an operand does; null: an operand is refused as an unknown option.
  Apply<Settings> operand = nullptr;
  // "--name=value" as well as "--name value".
  bool value_after_equals = false;
};

// Takes argv[first..argc) into `settings`, row by row as they come; stops at the first refusal.
template <class Settings>
std::optional<Refusal> parse(const CommandLine<Settings>& line, int first, int argc,
                             const char* const* argv, Settings& settings) {
  using Kind = Refusal::Kind;
  for (int k = first; k < argc; ++k) {
    std::string argument = argv[k];
    std::string reason;
    if (!line.names_option(argument)) {
      if (line.operand == nullptr) return Refusal{Kind::kUnknownOption, argument, {}, {}};
      if (!line.operand(argument, settings, &reason)) {
        return Refusal{Kind::kOperandRefused, argument, {}, reason};
      }
      continue;
    }
    std::optional<std::string> value;
    if (const size_t eq = argument.find('=');
        line.value_after_equals && argument.starts_with("--") && eq != std::string::npos) {
      value = argument.substr(eq + 1);
      argument.resize(eq);
    }
    const Option<Settings>* option = nullptr;
    for (const Option<Settings>& row : line.options) {
      if (row.name == argument) option = &row;
    }
    if (option == nullptr) return Refusal{Kind::kUnknownOption, argument, {}, {}};
    const std::string_view value_name = option->value_name;
    if (value_name.empty() && value) return Refusal{Kind::kValueGiven, argument, {}, {}};
    if (!value_name.empty() && !value) {
      if (k + 1 >= argc) return Refusal{Kind::kValueMissing, argument, value_name, {}};
      value = argv[++k];
    }
    if (!option->apply(value.value_or(""), settings, &reason)) {
      return Refusal{Kind::kValueRefused, argument, value_name, reason};
    }
  }
  return std::nullopt;
}

// How the option lines of a help are laid out: each starts with two spaces, its name and value;
// its text begins at `indent` (on a line of its own when the name reaches that far) and wraps
// there, so that no line is longer than `width`.
struct HelpLayout {
  size_t indent;
  size_t width;
};

// The line or lines that the help gives to one option, each ended by '\n'.
std::string help_lines(const OptionText& text, const HelpLayout& layout);
// The options in the synopsis, in table order, a bracket each: "[--a]", "[--b FILE | --c]".
std::vector<std::string> synopsis_groups(const std::vector<OptionText>& texts);
// The words of `text`, split at each space.
std::vector<std::string> words_of(std::string_view text);
// The words on lines of at most `width` columns, one space apart, ended by '\n': the first line
// starts at column `start`, each further one with `indent` spaces.
std::string wrap(const std::vector<std::string>& words, size_t start, size_t indent, size_t width);
// A paragraph of prose on lines of at most `width` columns.
std::string paragraph(std::string_view text, size_t width);

template <class Settings>
std::vector<OptionText> texts_of(const CommandLine<Settings>& line) {
  std::vector<OptionText> texts;
  for (const Option<Settings>& row : line.options) texts.push_back(row.text());
  return texts;
}

// Every option that has a help line, in table order.
template <class Settings>
std::string help_lines(const CommandLine<Settings>& line, const HelpLayout& layout) {
  std::string lines;
  for (const OptionText& text : texts_of(line)) {
    if (!text.help.empty()) lines += help_lines(text, layout);
  }
  return lines;
}

template <class Settings>
std::vector<std::string> synopsis_groups(const CommandLine<Settings>& line) {
  return synopsis_groups(texts_of(line));
}

// The synopsis on one line: "[--a] [--b FILE | --c]".
template <class Settings>
std::string synopsis(const CommandLine<Settings>& line) {
  std::string out;
  for (const std::string& group : synopsis_groups(line)) out += (out.empty() ? "" : " ") + group;
  return out;
}

}  // namespace options
