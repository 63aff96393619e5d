/*
 * Appends JSON text to out_ as the calls come in; the caller must pair each begin with its end.
 * before_value sets the comma, line break and indentation, guided by filled_, the stack of open
 * brackets. key writes its name through string and sets after_key_ only then, so the name gets the
 * new line and the value stays beside it.
 */
#include "app/json_writer.h"

#include <cstdio>

namespace {
constexpr int kIndent = 2;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kFirstNonAscii = 0x80;
constexpr unsigned char kDelete = 0x7F;
}  // namespace

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (filled_.empty()) return;
  if (filled_.back()) out_ += ',';
  filled_.back() = true;
  out_ += '\n';
  out_.append(filled_.size() * kIndent, ' ');
}

void JsonWriter::open(char bracket) {
  before_value();
  out_ += bracket;
  filled_.push_back(false);
}

void JsonWriter::close(char bracket) {
  // Needs an open bracket, as back() on an empty vector is undefined. One without values closes on
  // the same line, as {} or [].
  const bool had_values = filled_.back();
  filled_.pop_back();
  if (had_values) {
    out_ += '\n';
    out_.append(filled_.size() * kIndent, ' ');
  }
  out_ += bracket;
}

void JsonWriter::begin_object() {
  open('{');
}
void JsonWriter::end_object() {
  close('}');
}
void JsonWriter::begin_array() {
  open('[');
}
void JsonWriter::end_array() {
  close(']');
}

JsonWriter& JsonWriter::key(std::string_view name) {
  string(name);
  out_ += ": ";
  after_key_ = true;
  return *this;
}

void JsonWriter::string(std::string_view text) {
  before_value();
  out_ += '"';
  for (const char c : text) {
    const auto ch = static_cast<unsigned char>(c);
    if (ch == '"' || ch == '\\') {
      out_ += '\\';
      out_ += c;
    } else if (ch >= kFirstNonAscii) {
      // Two bytes of UTF-8 for U+0080..U+00FF.
      out_ += static_cast<char>(0xC0 | ch >> 6);
      // 0xE9 becomes 0xC3 0xA9: its top two bits go into the first byte, its low six into this
      // one.
      out_ += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < kFirstPrintable || ch == kDelete) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", ch);
      out_ += escape;
    } else {
      out_ += c;
    }
  }
  out_ += '"';
}

void JsonWriter::number(int64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

void JsonWriter::number_or_null(bool present, int64_t value) {
  present ? number(value) : null();
}

void JsonWriter::string_or_null(bool present, std::string_view text) {
  present ? string(text) : null();
}
