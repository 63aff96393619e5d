// The command lines of qrxreport's commands: compare, archive, history, sync, serve.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrxreport {

enum class Command { kCompare, kArchive, kHistory, kSync, kServe };

// The command that `word` (the first argument) names, if any.
std::optional<Command> command_named(std::string_view word);

struct CommandOptions {
  Command command = Command::kCompare;
  std::vector<std::string> operands;  // compare: OLD NEW or DB OLD NEW; archive: DB DIR; history:
                                      // DB [SERIAL]; sync: FROM TO
  bool json = false;
  bool force = false;                        // compare: runs of different drives too
  std::string html_path;                     // compare: the page
  std::optional<uint64_t> capacity_sectors;  // compare: the map's reach
  std::string listen;                        // serve: HOST:PORT
  bool help = false;
};

// argv[1] is the command. False, with a one-line reason, for an option the command does not
// take, a bad value or the wrong number of operands.
bool parse_command_options(int argc, const char* const* argv, CommandOptions* options,
                           std::string* error);

// The commands' part of --help, exit statuses included.
std::string commands_usage();

}  // namespace qrxreport
