// qrxreport's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "options/option_table.h"

namespace qrxreport {

struct ReportOptions {
  std::string dir = "./defects";
  bool json = false;
  std::string html_path;                     // empty: no page
  std::optional<uint64_t> capacity_sectors;  // the map's reach; default: the highest defect
  bool tty = false;                          // the summary and the map for a text console
  bool help = false;
  bool dir_given = false;
};

// False, with a one-line reason in `error`, for an unknown option or a bad value.
bool parse_report_options(int argc, const char* const* argv, ReportOptions* options,
                          std::string* error);

std::string report_usage();

// How qrxreport lays out the option lines of its help.
constexpr options::HelpLayout kHelpLayout = {.indent = 23, .width = 80};

// The reason for a refused command line; an unknown option is one that `command` does not take,
// or one of the report's own when `command` is empty.
std::string refusal_text(const options::Refusal& refusal, std::string_view command);

// The one line on standard error for a bad command line, saying where to look.
std::string bad_command_line(const std::string& error);

// Every path names something: an empty one would stand for the current directory or for no page.
constexpr const char* kEmptyPath = "an empty path names no file";
// False, with "OPTION: an empty path names no file", when `path` is empty.
bool named_path(std::string_view option, std::string_view path, std::string* error);

// The value of --capacity: a sector count from 1 to 2^48; false with the reason otherwise.
bool parse_capacity(std::string_view text, uint64_t* sectors, std::string* error);

// The applies of --html and --capacity, which the report and compare both take.
template <class Settings>
bool take_html(const std::string& path, Settings& settings, std::string* reason) {
  if (!named_path("--html", path, reason)) return false;
  settings.html_path = path;
  return true;
}

template <class Settings>
bool take_capacity(const std::string& text, Settings& settings, std::string* reason) {
  uint64_t sectors = 0;
  if (!parse_capacity(text, &sectors, reason)) return false;
  settings.capacity_sectors = sectors;
  return true;
}

}  // namespace qrxreport
