// A small writer of indented JSON text, for the run record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The name of the next value inside an object.
  JsonWriter& key(std::string_view name);

  // Text: bytes up to 0x7F as they are (escaped where JSON needs it), bytes from 0x80 as the
  // characters U+0080..U+00FF, so that any byte string stays valid and readable.
  void string(std::string_view text);
  void number(int64_t value);
  void boolean(bool value);
  void null();
  // The value when it is there, else null.
  void number_or_null(bool present, int64_t value);
  void string_or_null(bool present, std::string_view text);

  // The document, ended by a line feed.
  std::string text() const { return out_ + "\n"; }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);

  std::string out_;
  // Per open object or array: whether it has a value yet.
  std::vector<bool> filled_;
  bool after_key_ = false;
};
