/*
 * Lays out help text: splits it into words, wraps them to a width, and sets them beside option
 * names or as plain paragraphs. The header's templates reduce their typed rows to OptionText, so
 * this code needs no settings type.
 */
#include "options/option_table.h"

namespace options {

bool dash_names_option(std::string_view argument) {
  return argument.starts_with('-') && argument != "-";
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    // Two spaces in a row give an empty word, which wrap turns back into two spaces; a trailing
    // space gives none.
    words.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

std::string wrap(const std::vector<std::string>& words, size_t start, size_t indent, size_t width) {
  std::string out;
  size_t column = start;
  for (size_t k = 0; k < words.size(); ++k) {
    // A word may end exactly at the width: at column 74 of 79, four letters stay and five wrap. A
    // word longer than the line is not split.
    if (k > 0 && column + 1 + words[k].size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (k > 0) {
      out += ' ';
      ++column;
    }
    out += words[k];
    column += words[k].size();
  }
  return out + "\n";
}

std::string paragraph(std::string_view text, size_t width) {
  return wrap(words_of(text), 0, 0, width);
}

std::string help_lines(const OptionText& text, const HelpLayout& layout) {
  std::string left = "  " + std::string(text.name);
  if (!text.value_name.empty()) left += " " + std::string(text.value_name);
  if (left.size() < layout.indent) {
    left.resize(layout.indent, ' ');
  } else {
    left += "\n" + std::string(layout.indent, ' ');
  }
  return left + wrap(words_of(text.help), layout.indent, layout.indent, layout.width);
}

std::vector<std::string> synopsis_groups(const std::vector<OptionText>& texts) {
  std::vector<std::string> groups;
  for (const OptionText& text : texts) {
    if (text.synopsis == Synopsis::kLeftOut) continue;
    std::string usage(text.name);
    if (!text.value_name.empty()) usage += " " + std::string(text.value_name);
    if (text.synopsis == Synopsis::kOrPrevious && !groups.empty()) {
      // Inserts before the closing bracket: "[--a]" becomes "[--a | --b]".
      groups.back().insert(groups.back().size() - 1, " | " + usage);
    } else {
      groups.push_back("[" + usage + "]");
    }
  }
  return groups;
}

}  // namespace options
