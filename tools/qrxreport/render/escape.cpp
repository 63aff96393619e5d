/*
 * Rewrites text byte by byte so that a terminal, an HTML page or a JSON document shows it as plain
 * text. One test decides which bytes may pass raw, and one formatter writes the others as
 * hexadecimal. The functions work on bytes, not characters, so a two-byte UTF-8 letter comes out
 * as two escapes.
 */
#include "tools/qrxreport/render/escape.h"

#include <cstdio>

namespace qrxreport {
namespace {

bool printable(unsigned char c) {
  return c >= 0x20 && c < 0x7F;
}

std::string code(const char* format, unsigned char c) {
  char text[12];
  std::snprintf(text, sizeof(text), format, unsigned{c});
  return text;
}

}  // namespace

std::string terminal_text(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += printable(c) ? std::string(1, c) : code("\\x%02X", c);
  return out;
}

std::string html_text(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (printable(c)) {
          out += static_cast<char>(c);
        } else {
          // Control bytes have no character in HTML; they are shown the way a terminal shows them.
          out += c < 0x80 ? code("\\x%02X", c) : code("&#x%02X;", c);
        }
    }
  }
  return out;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    // Both are printable, so they must be caught before the printable test lets them through bare.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      out += printable(c) ? std::string(1, c) : code("\\u%04X", c);
    }
  }
  return out + "\"";
}

}  // namespace qrxreport
