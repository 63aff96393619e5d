#include "fuzz/fuzzer_inputs.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// libFuzzer's flags whose value is a path (a prefix, for artifact_prefix).
constexpr std::string_view kPathFlags[] = {
    "-artifact_prefix=",    "-exact_artifact_path=", "-dict=",
    "-merge_control_file=", "-features_dir=",        "-data_flow_trace=",
    "-seed_inputs=",  // a comma-separated list, or @FILE naming one
};

std::string absolute(const std::string& path) {
  return path.empty() ? path : fs::absolute(path).string();
}

// The list of -seed_inputs: each of its comma-separated paths, or its @FILE.
std::string absolute_list(const std::string& list) {
  if (list.starts_with("@")) return "@" + absolute(list.substr(1));
  std::string resolved;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    resolved += absolute(list.substr(start, comma - start));
    if (comma == std::string::npos) return resolved;
    resolved += ',';
    start = comma + 1;
  }
}

std::string resolved_argument(const std::string& argument) {
  if (!argument.starts_with("-")) return absolute(argument);
  for (const std::string_view flag : kPathFlags) {
    if (!argument.starts_with(flag)) continue;
    const std::string value = argument.substr(flag.size());
    return std::string(flag) + (flag == "-seed_inputs=" ? absolute_list(value) : absolute(value));
  }
  return argument;
}

// Why the input at `path` (a file, or a directory to list) cannot be read, or "" when it can.
std::string unreadable(const std::string& path) {
  std::error_code error;
  const int mode = fs::is_directory(path, error) ? R_OK | X_OK : R_OK;
  return access(path.c_str(), mode) == 0 ? "" : std::strerror(errno);
}

}  // namespace

void resolve_inputs(int* argc, char*** argv) {
  // libFuzzer keeps pointers into the new arguments for the whole run.
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  arguments.assign(*argv, *argv + *argc);
  bool all_readable = true;
  for (size_t i = 1; i < arguments.size(); ++i) {
    arguments[i] = resolved_argument(arguments[i]);
    if (arguments[i].starts_with("-")) continue;
    const std::string why = unreadable(arguments[i]);
    if (!why.empty()) {
      std::fprintf(stderr, "qrx fuzz: cannot read the input %s: %s\n", arguments[i].c_str(),
                   why.c_str());
      all_readable = false;
    }
  }
  if (!all_readable) std::exit(1);
  pointers.clear();
  for (std::string& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argv = pointers.data();
}

}  // namespace fuzz
