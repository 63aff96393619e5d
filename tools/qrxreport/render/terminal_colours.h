// Draws the console view on a terminal, in colour where its terminfo entry has colours.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/qrxreport/render/console_view.h"

namespace qrxreport {

// The view as plain lines, for a terminal without colours or a file.
std::string plain_view(const std::vector<ViewLine>& view_lines);

// The view with the colour changes of the terminal type `term` (from terminfo: setaf, sgr0),
// or none when that type is unknown or has fewer than 8 colours.
std::optional<std::string> coloured_view(const std::vector<ViewLine>& view_lines,
                                         const std::string& term);

// What --tty writes to standard output: coloured for the terminal in $TERM when standard output
// is a terminal and NO_COLOR is not set, plain otherwise.
std::string tty_view(const std::vector<ViewLine>& view_lines);

}  // namespace qrxreport
