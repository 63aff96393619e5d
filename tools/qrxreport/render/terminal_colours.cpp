/*
 * Turns view lines, in which each character has a shade, into one string for standard output.
 * tty_view chooses the form and falls back to plain text when coloured_view returns none. The
 * output of tputs reaches the string through g_sink, and terminfo keeps its current terminal in a
 * global too, so only one coloured view can be built at a time.
 */
#include "tools/qrxreport/render/terminal_colours.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

namespace qrxreport {
namespace {

// The colour numbers that setaf takes on every 8-colour terminal.
constexpr int kRed = 1;
constexpr int kGreen = 2;
constexpr int kYellow = 3;
constexpr int kColoursNeeded = 8;

std::optional<int> colour_of(Shade shade) {
  switch (shade) {
    case Shade::kAgree:
      return kGreen;
    case Shade::kFindings:
    case Shade::kManyDefects:
      return kRed;
    case Shade::kPartial:
    case Shade::kFewDefects:
      return kYellow;
    case Shade::kPlain:
      break;
  }
  return std::nullopt;
}

// tputs hands its output to a function of one character.
std::string* g_sink = nullptr;
int to_sink(int c) {
  g_sink->push_back(static_cast<char>(c));
  return c;
}

// tigetstr returns null for an absent capability and -1 cast to a pointer for a name that is not a
// string capability.
bool usable_capability(const char* cap) {
  return cap != nullptr && cap != reinterpret_cast<const char*>(-1);
}

}  // namespace

std::string plain_view(const std::vector<ViewLine>& view_lines) {
  std::string out;
  for (const ViewLine& line : view_lines) out += line.text + "\n";
  return out;
}

std::optional<std::string> coloured_view(const std::vector<ViewLine>& view_lines,
                                         const std::string& term) {
  int status = 0;
  // Given a status pointer, setupterm returns an error for an unknown terminal; with null it would
  // print a message and exit.
  if (setupterm(term.c_str(), STDOUT_FILENO, &status) != OK) return std::nullopt;
  const char* setaf = tigetstr("setaf");
  const char* sgr0 = tigetstr("sgr0");
  const bool usable =
      tigetnum("colors") >= kColoursNeeded && usable_capability(setaf) && usable_capability(sgr0);
  std::string out;
  if (usable) {
    g_sink = &out;
    for (const ViewLine& line : view_lines) {
      std::optional<int> current;
      for (size_t k = 0; k < line.text.size(); ++k) {
        // Shades are read by character index, so a line needs at least as many shades as
        // characters.
        const std::optional<int> wanted = colour_of(line.shades[k]);
        if (wanted != current) {
          if (current) tputs(sgr0, 1, to_sink);
          if (wanted) tputs(tiparm(setaf, *wanted), 1, to_sink);
          current = wanted;
        }
        out += line.text[k];
      }
      if (current) tputs(sgr0, 1, to_sink);
      out += '\n';
    }
    g_sink = nullptr;
  }
  // setaf and sgr0 point into this entry, so it is freed after their last use.
  del_curterm(cur_term);
  if (!usable) return std::nullopt;
  return out;
}

std::string tty_view(const std::vector<ViewLine>& view_lines) {
  const char* term = std::getenv("TERM");
  const char* no_colour = std::getenv("NO_COLOR");
  if (isatty(STDOUT_FILENO) && term != nullptr && *term != '\0' &&
      (no_colour == nullptr || *no_colour == '\0')) {
    if (std::optional<std::string> coloured = coloured_view(view_lines, term)) return *coloured;
  }
  return plain_view(view_lines);
}

}  // namespace qrxreport
