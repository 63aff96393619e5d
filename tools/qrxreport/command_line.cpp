#include "tools/qrxreport/command_line.h"

#include "tools/qrxreport/report_options.h"

namespace qrxreport {
namespace {

struct CommandForm {
  Command command;
  std::string_view name;
  size_t min_operands, max_operands;
  std::string_view operands;  // as the usage line names them
  size_t path_operands;       // the first ones name files or directories
};

constexpr CommandForm kForms[] = {
    {Command::kCompare, "compare", 2, 3, "OLD_DIR NEW_DIR or DB OLD_RUN NEW_RUN", 2},
    {Command::kArchive, "archive", 2, 2, "DB DIR", 2},
    {Command::kHistory, "history", 1, 2, "DB [SERIAL]", 1},
    {Command::kSync, "sync", 2, 2, "FROM TO", 2},
    {Command::kServe, "serve", 1, 1, "DB", 1},
};

const CommandForm& form_of(Command command) {
  for (const CommandForm& f : kForms) {
    if (f.command == command) return f;
  }
  return kForms[0];
}

}  // namespace

std::optional<Command> command_named(std::string_view word) {
  for (const CommandForm& f : kForms) {
    if (f.name == word) return f.command;
  }
  return std::nullopt;
}

bool parse_command_options(int argc, const char* const* argv, CommandOptions* options,
                           std::string* error) {
  const CommandForm& form = form_of(*command_named(argv[1]));
  options->command = form.command;
  const std::string name(form.name);
  const bool compare = form.command == Command::kCompare;
  const bool takes_json = form.command == Command::kCompare || form.command == Command::kHistory;
  for (int k = 2; k < argc; ++k) {
    const std::string_view arg = argv[k];
    const auto value = [&](std::string_view option) -> const char* {
      if (k + 1 < argc) return argv[++k];
      *error = std::string(option) + " needs a value";
      return nullptr;
    };
    if (arg == "--help" || arg == "-h") {
      options->help = true;
    } else if (arg == "--json" && takes_json) {
      options->json = true;
    } else if (arg == "--force" && compare) {
      options->force = true;
    } else if (arg == "--html" && compare) {
      const char* path = value(arg);
      if (path == nullptr || !named_path(arg, path, error)) return false;
      options->html_path = path;
    } else if (arg == "--capacity" && compare) {
      const char* text = value(arg);
      uint64_t sectors = 0;
      if (text == nullptr || !parse_capacity(text, &sectors, error)) return false;
      options->capacity_sectors = sectors;
    } else if (arg == "--listen" && form.command == Command::kServe) {
      const char* address = value(arg);
      if (address == nullptr) return false;
      options->listen = address;
    } else if (arg.starts_with("-") && arg != "-") {
      *error = name + " takes no option " + std::string(arg);
      return false;
    } else {
      options->operands.emplace_back(arg);
    }
  }
  if (options->help) return true;
  const size_t n = options->operands.size();
  if (n < form.min_operands || n > form.max_operands) {
    *error = name + " takes " + std::string(form.operands) + ", given " + std::to_string(n) +
             (n == 1 ? " operand" : " operands");
    return false;
  }
  for (size_t k = 0; k < form.path_operands; ++k) {
    if (!named_path(name, options->operands[k], error)) return false;
  }
  return true;
}

std::string commands_usage() {
  return "\n"
         "  or:  qrxreport compare OLD_DIR NEW_DIR [--json] [--html FILE] [--capacity SECTORS]\n"
         "                         [--force]\n"
         "  or:  qrxreport compare DB OLD_RUN NEW_RUN [the same options]\n"
         "  or:  qrxreport archive DB DIR\n"
         "  or:  qrxreport history DB [SERIAL] [--json]\n"
         "  or:  qrxreport sync FROM TO\n"
         "  or:  qrxreport serve DB [--listen HOST:PORT]\n"
         "compare checks both runs, then lists the defects new in NEW_DIR, those gone from\n"
         "OLD_DIR, the unchanged count, the zones that grew and the time between the runs.\n"
         "With DB, the two runs of the archive numbered as history lists them.\n"
         "  --force              compare runs of different drives (model or serial differ)\n"
         "  --html FILE          also write a page whose map marks the new defects apart\n"
         "Exit status of compare: 0 no new defects, 1 new defects, 2 a file cannot be read or\n"
         "a bad command line, 3 different drives (without --force).\n"
         "DB, FROM and TO are SQLite files, or PostgreSQL databases given as postgresql:// URIs\n"
         "(\"postgresql://\" alone: libpq's PGHOST, PGDATABASE, PGSERVICE, ~/.pgpass).\n"
         "archive checks the run in DIR and stores it in the archive DB (made on first use);\n"
         "a run stored before is not stored again. Exit status: 0 stored, its files\n"
         "agree; 1 stored with its findings; 2 the run or the database cannot be read or\n"
         "written (not a database, damaged, read-only, locked too long), or a bad command line;\n"
         "3 stored, its files agree but the run is partial.\n"
         "history lists the drives in DB, or the runs of the drive with SERIAL in time order.\n"
         "Exit status: 0 listed, 1 no drive has SERIAL, 2 the database cannot be read or a bad\n"
         "command line.\n"
         "sync copies every run of FROM that TO lacks into TO (made on first use), each run\n"
         "whole or not at all, and tells how many were new and how many already there. A run\n"
         "that TO holds with other findings is reported and left as it is. Exit status: 0\n"
         "synced; 1 synced, but some runs are in TO with other findings; 2 an archive cannot\n"
         "be read or written (not an archive, newer schema, refused login), or a bad command\n"
         "line.\n"
         "serve shows DB as web pages, read-only: the drives (searchable, paged), one drive's\n"
         "runs with their growth and latest map, one run, two runs compared.\n"
         "  --listen HOST:PORT   the address (default 127.0.0.1:8080; port 0: any free one)\n"
         "Exit status: 2 the archive cannot be read, the address cannot be bound, or a bad\n"
         "command line; it serves until stopped.\n"
         "The report and every command end with status 2 when their standard output cannot be\n"
         "written (a full disk, a closed pipe).\n";
}

}  // namespace qrxreport
