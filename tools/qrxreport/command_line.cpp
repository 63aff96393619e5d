/*
 * Parses the command line of each command from one table, which also supplies the usage lines, so
 * what is accepted and what is printed come from the same entries. parse_command_options finds the
 * form of argv[1], lets the options library fill CommandOptions through small setters, then checks
 * the number of operands and the path operands. commands_usage walks the same table for the
 * synopses and adds the prose on behaviour and exit statuses by hand, so a changed status needs a
 * changed paragraph here.
 */
#include "tools/qrxreport/command_line.h"

#include <vector>

#include "options/option_table.h"
#include "tools/qrxreport/report_options.h"

namespace qrxreport {
namespace {

using Option = options::Option<CommandOptions>;
using options::Synopsis;

// Stores the address unread and so refuses nothing; serve parses it when it starts, and an empty
// one there means the default.
bool set_listen(const std::string& address, CommandOptions& options, std::string*) {
  options.listen = address;
  return true;
}

// The operands are counted and checked once all are in.
bool add_operand(const std::string& operand, CommandOptions& options, std::string*) {
  options.operands.push_back(operand);
  return true;
}

// --json and --capacity are the report's own, described with it.
const Option kJson = {"--json", "", "", options::turn_on<&CommandOptions::json>};
const Option kCapacity = {"--capacity", "SECTORS", "", take_capacity<CommandOptions>};
const Option kHelp = {"--help", "", "", options::turn_on<&CommandOptions::help>,
                      Synopsis::kLeftOut};
const Option kShortHelp = {"-h", "", "", options::turn_on<&CommandOptions::help>,
                           Synopsis::kLeftOut};

// One entry of the table: how a command is named, what it takes and how its usage reads.
// path_operands must not exceed min_operands, since the path check indexes that many operands once
// the count has passed.
struct CommandForm {
  Command command;
  std::string_view name;
  size_t min_operands, max_operands;
  // As the usage lines name them; a second form takes the same options as the first.
  std::vector<std::string_view> operand_forms;
  size_t path_operands;  // the first ones name files or directories
  std::vector<Option> options;
  options::CommandLine<CommandOptions> command_line() const {
    return {.options = options, .operand = add_operand};
  }
};

const std::vector<CommandForm>& forms() {
  // Built at the first call from the option constants above, which must be initialized by then.
  // The order here is the order of the usage lines. The help options stand in every form, so each
  // command answers --help.
  static const std::vector<CommandForm> kForms = {
      {Command::kCompare,
       "compare",
       2,
       3,
       {"OLD_DIR NEW_DIR", "DB OLD_RUN NEW_RUN"},
       2,
       {kJson,
        {"--html", "FILE", "also write a page whose map marks the new defects apart",
         take_html<CommandOptions>},
        kCapacity,
        {"--force", "", "compare runs of different drives (model or serial differ)",
         options::turn_on<&CommandOptions::force>},
        kHelp,
        kShortHelp}},
      {Command::kArchive, "archive", 2, 2, {"DB DIR"}, 2, {kHelp, kShortHelp}},
      {Command::kHistory, "history", 1, 2, {"DB [SERIAL]"}, 1, {kJson, kHelp, kShortHelp}},
      {Command::kSync, "sync", 2, 2, {"FROM TO"}, 2, {kHelp, kShortHelp}},
      {Command::kServe,
       "serve",
       1,
       1,
       {"DB"},
       1,
       {{"--listen", "HOST:PORT", "the address (default 127.0.0.1:8080; port 0: any free one)",
         set_listen},
        kHelp,
        kShortHelp}},
  };
  return kForms;
}

const CommandForm& form_of(Command command) {
  for (const CommandForm& f : forms()) {
    if (f.command == command) return f;
  }
  // Each Command has an entry in the table, so this return only completes the function for a value
  // outside the enum's names.
  return forms().front();
}

// "OLD_DIR NEW_DIR or DB OLD_RUN NEW_RUN".
std::string operands_text(const CommandForm& form) {
  std::string text;
  for (std::string_view operands : form.operand_forms) {
    text += (text.empty() ? "" : " or ") + std::string(operands);
  }
  return text;
}

// "  or:  qrxreport compare OLD_DIR NEW_DIR [--json] ...", wrapped under the first operand, and a
// line for each further form of the operands.
std::string usage_lines(const CommandForm& form) {
  const std::string start = "  or:  qrxreport " + std::string(form.name) + " ";
  std::string lines;
  // Only the first form spells out the options. compare gets a line with OLD_DIR NEW_DIR and its
  // option groups, then one with DB OLD_RUN NEW_RUN [the same options].
  for (size_t k = 0; k < form.operand_forms.size(); ++k) {
    std::vector<std::string> words = options::words_of(form.operand_forms[k]);
    if (k == 0) {
      for (std::string& group : options::synopsis_groups(form.command_line())) {
        words.push_back(group);
      }
    } else {
      words.push_back("[the same options]");
    }
    lines += start + options::wrap(words, start.size(), start.size(), kHelpLayout.width);
  }
  return lines;
}

// Called for compare and serve alone: the other commands' options have no description of their own
// in the table, so there is nothing to explain.
std::string help_lines(Command command) {
  return options::help_lines(form_of(command).command_line(), kHelpLayout);
}

}  // namespace

std::optional<Command> command_named(std::string_view word) {
  for (const CommandForm& f : forms()) {
    if (f.name == word) return f.command;
  }
  return std::nullopt;
}

bool parse_command_options(int argc, const char* const* argv, CommandOptions* options,
                           std::string* error) {
  // The caller must have made sure that argv[1] names a command, as the lookup's result is used
  // directly.
  const CommandForm& form = form_of(*command_named(argv[1]));
  options->command = form.command;
  const std::string name(form.name);
  // Parsing starts at index 2, past the program's name and the command.
  if (const auto refusal = options::parse(form.command_line(), 2, argc, argv, *options)) {
    *error = refusal_text(*refusal, name);
    return false;
  }
  // Help wins over the operand count, so "compare --help" without operands succeeds.
  if (options->help) return true;
  const size_t n = options->operands.size();
  // compare with one operand gives "compare takes OLD_DIR NEW_DIR or DB OLD_RUN NEW_RUN, given 1
  // operand".
  if (n < form.min_operands || n > form.max_operands) {
    *error = name + " takes " + operands_text(form) + ", given " + std::to_string(n) +
             (n == 1 ? " operand" : " operands");
    return false;
  }
  // The count check above keeps the index in range, as no form has more path operands than its
  // minimum. compare checks its first two in both forms, so with DB the old run's number passes
  // through the path check too.
  for (size_t k = 0; k < form.path_operands; ++k) {
    if (!named_path(name, options->operands[k], error)) return false;
  }
  return true;
}

std::string commands_usage() {
  const auto text = [](std::string_view paragraph) {
    return options::paragraph(paragraph, kHelpLayout.width);
  };
  // Starts with a line break, since the text is printed straight after the report's own usage.
  std::string usage = "\n";
  for (const CommandForm& form : forms()) usage += usage_lines(form);
  return usage +
         text(
             "compare checks both runs, then lists the defects new in NEW_DIR, those gone from "
             "OLD_DIR, the unchanged count, the zones that grew and the time between the runs.") +
         text("With DB, the two runs of the archive numbered as history lists them.") +
         help_lines(Command::kCompare) +
         text(
             "Exit status of compare: 0 no new defects, 1 new defects, 2 a file cannot be read "
             "or a bad command line, 3 different drives (without --force).") +
         text(
             "DB, FROM and TO are SQLite files, or PostgreSQL databases given as postgresql:// "
             "URIs (\"postgresql://\" alone: libpq's PGHOST, PGDATABASE, PGSERVICE, "
             "~/.pgpass).") +
         text(
             "archive checks the run in DIR and stores it in the archive DB (made on first "
             "use); a run stored before is not stored again. Exit status: 0 stored, its files "
             "agree; 1 stored with its findings; 2 the run or the database cannot be read or "
             "written (not a database, damaged, read-only, locked too long), or a bad command "
             "line; 3 stored, its files agree but the run is partial.") +
         text(
             "history lists the drives in DB, or the runs of the drive with SERIAL in time "
             "order.") +
         text(
             "Exit status: 0 listed, 1 no drive has SERIAL, 2 the database cannot be read or a "
             "bad command line.") +
         text(
             "sync copies every run of FROM that TO lacks into TO (made on first use), each run "
             "whole or not at all, and tells how many were new and how many already there. A "
             "run that TO holds with other findings is reported and left as it is. Exit status: "
             "0 synced; 1 synced, but some runs are in TO with other findings; 2 an archive "
             "cannot be read or written (not an archive, newer schema, refused login), or a bad "
             "command line.") +
         text(
             "serve shows DB as web pages, read-only: the drives (searchable, paged), one "
             "drive's runs with their growth and latest map, one run, two runs compared.") +
         help_lines(Command::kServe) +
         text(
             "Exit status: 2 the archive cannot be read, the address cannot be bound, or a bad "
             "command line; it serves until stopped.") +
         text(
             "The report and every command end with status 2 when their standard output cannot "
             "be written (a full disk, a closed pipe).");
}

}  // namespace qrxreport
