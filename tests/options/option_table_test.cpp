// The option table: how it takes arguments, what it refuses, and how it lays out the help.
#include "options/option_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Filled by the three functions below as arguments are parsed; operands keep the order in which
// they came.
struct Settings {
  bool verbose = false;
  std::string file;
  std::vector<std::string> operands;
};

bool set_verbose(const std::string&, Settings& s, std::string*) {
  s.verbose = true;
  return true;
}

// "bad" stands in for any value an option may turn down: file keeps its earlier value, and the
// text put in reason is what the refusal test expects to get back.
bool set_file(const std::string& v, Settings& s, std::string* reason) {
  if (v == "bad") {
    *reason = "no such file";
    return false;
  }
  s.file = v;
  return true;
}

// Success is read from the reason itself, so it must be empty on entry: text left there would
// refuse a good operand. An empty operand is still stored before it is refused.
bool add_operand(const std::string& v, Settings& s, std::string* reason) {
  if (v.empty()) *reason = "empty";
  s.operands.push_back(v);
  return reason->empty();
}

// Row order counts, as the expected synopsis and help follow it. --quiet must come right after
// --verbose to share its brackets, and --hidden has no help text, so it gets no help line either.
const std::vector<options::Option<Settings>> kRows = {
    {"--verbose", "", "say more", set_verbose},
    {"--quiet", "", "say less", set_verbose, options::Synopsis::kOrPrevious},
    {"--file", "FILE", "the file to read", set_file},
    {"--hidden", "", "", set_verbose, options::Synopsis::kLeftOut},
};

// Parses from index 0, since args holds no program name. An empty result means that all was
// accepted; without operands the handler is null, and a stray word is refused as an unknown
// option.
std::optional<options::Refusal> parse(const std::vector<const char*>& args, Settings& s,
                                      bool with_operands = true) {
  const options::CommandLine<Settings> line = {
      .options = kRows,
      .operand = with_operands ? add_operand : nullptr,
      .value_after_equals = true,
  };
  return options::parse(line, 0, static_cast<int>(args.size()), args.data(), s);
}

TEST(OptionTable, TakesSwitchesValuesInBothSpellingsAndOperandsInOrder) {
  Settings s;
  EXPECT_FALSE(parse({"a", "--file", "x", "-", "--verbose", "--file=y", "b"}, s));
  EXPECT_TRUE(s.verbose);
  EXPECT_EQ(s.file, "y");  // the last one given holds
  EXPECT_EQ(s.operands, (std::vector<std::string>{"a", "-", "b"}));
}

TEST(OptionTable, RefusesWithTheKindTheArgumentAndTheReason) {
  using Kind = options::Refusal::Kind;
  // The argument is reported without its "=value", and parsing stops at the first refusal: after
  // "bad", --nope goes unreported.
  const struct {
    std::vector<const char*> args;
    bool with_operands;
    Kind kind;
    std::string argument, reason;
  } cases[] = {
      {{"--nope"}, true, Kind::kUnknownOption, "--nope", ""},
      {{"--nope=3"}, true, Kind::kUnknownOption, "--nope", ""},
      {{"stray"}, false, Kind::kUnknownOption, "stray", ""},
      {{"--verbose=1"}, true, Kind::kValueGiven, "--verbose", ""},
      {{"--file"}, true, Kind::kValueMissing, "--file", ""},
      {{"--file", "bad", "--nope"}, true, Kind::kValueRefused, "--file", "no such file"},
      {{"a", ""}, true, Kind::kOperandRefused, "", "empty"},
  };
  for (const auto& c : cases) {
    Settings s;
    const std::optional<options::Refusal> refusal = parse(c.args, s, c.with_operands);
    // Must be an ASSERT, as the lines below dereference the optional.
    ASSERT_TRUE(refusal) << c.args[0];
    EXPECT_EQ(refusal->kind, c.kind) << c.args[0];
    EXPECT_EQ(refusal->argument, c.argument) << c.args[0];
    EXPECT_EQ(refusal->reason, c.reason) << c.args[0];
  }
}

TEST(OptionTable, SynopsisGroupsTheChoicesAndLeavesOutWhatItShould) {
  const options::CommandLine<Settings> line = {.options = kRows};
  EXPECT_EQ(options::synopsis(line), "[--verbose | --quiet] [--file FILE]");
}

TEST(OptionTable, HelpLinesWrapUnderTheIndentAndNeverPassTheWidth) {
  const options::HelpLayout layout = {.indent = 12, .width = 30};
  // Width 30 less indent 12 leaves 18 columns, just what "one two three four" fills, so "five"
  // wraps.
  EXPECT_EQ(options::help_lines({"--file", "", "one two three four five six", {}}, layout),
            "  --file    one two three four\n"
            "            five six\n");
  // A name that reaches the indent stands on a line of its own.
  EXPECT_EQ(options::help_lines({"--longer", "NAME", "text", {}}, layout),
            "  --longer NAME\n"
            "            text\n");
  // A word longer than a line is never split.
  EXPECT_EQ(options::paragraph("a abcdefghijklmnop b", 10), "a\nabcdefghijklmnop\nb\n");
  // Rows without help have no line.
  const options::CommandLine<Settings> line = {.options = kRows};
  // "  --file FILE" is 13 characters, one short of the indent, so its help still fits on the same
  // line.
  EXPECT_EQ(options::help_lines(line, {.indent = 14, .width = 80}),
            "  --verbose   say more\n"
            "  --quiet     say less\n"
            "  --file FILE the file to read\n");
}

}  // namespace
