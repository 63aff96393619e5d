/*
 * Turns a comma-separated list of key names into the codes that the program reads one at a time.
 * load() translates the names through codes_of() and pushes the codes; get_key() takes them from
 * the front of the queue and ends the run with a Halt when none is left.
 */
#include "sim/core/keyboard.h"

#include <charconv>
#include <map>

#include "sim/core/halt.h"

namespace sim {

namespace {

constexpr uint16_t kExtendedPrefix = 0;

const std::map<std::string, std::vector<uint16_t>>& named_keys() {
  static const std::map<std::string, std::vector<uint16_t>> kKeys = {
      {"esc", {27}},   {"enter", {13}}, {"space", {' '}}, {"tab", {9}}, {"ctrl-c", {3}},
      {"comma", {','}}, {"up", {kExtendedPrefix, 0x48}}, {"down", {kExtendedPrefix, 0x50}},
      {"left", {kExtendedPrefix, 0x4B}}, {"right", {kExtendedPrefix, 0x4D}},
  };
  return kKeys;
}

constexpr uint16_t kF1ScanCode = 0x3B;

}  // namespace

std::optional<std::vector<uint16_t>> ScriptedKeyboard::codes_of(const std::string& name) {
  // Comes first, so a lone "f" is the letter. The cast keeps characters above 0x7F from being
  // sign-extended.
  if (name.size() == 1) return std::vector<uint16_t>{static_cast<uint8_t>(name[0])};
  const auto named = named_keys().find(name);
  if (named != named_keys().end()) return named->second;
  if (name.size() >= 2 && name[0] == 'f') {
    int n = 0;
    const char* end = name.data() + name.size();
    const auto [stop, ec] = std::from_chars(name.data() + 1, end, n);
    if (ec == std::errc() && stop == end && n >= 1 && n <= 10) {
      // "f10" gives 0 and then 0x3B + 10 - 1 = 0x44, which takes two get_key() calls.
      return std::vector<uint16_t>{kExtendedPrefix, static_cast<uint16_t>(kF1ScanCode + n - 1)};
    }
  }
  return std::nullopt;
}

bool ScriptedKeyboard::load(const std::string& list, std::string* error) {
  std::vector<uint16_t> codes;
  size_t start = 0;
  // With <=, the empty name after a trailing comma is still looked up and refused, as is an empty
  // list.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(start, end - start);
    const auto key = codes_of(name);
    if (!key) {
      *error = "unknown key '" + name + "' (use esc, enter, space, tab, comma, ctrl-c, up, down, " +
               "left, right, f1..f10 or one character)";
      return false;
    }
    codes.insert(codes.end(), key->begin(), key->end());
    start = end + 1;
  }
  // Pushed only once the whole list is translated, so a bad name queues nothing.
  for (uint16_t code : codes) push(code);
  return true;
}

uint16_t ScriptedKeyboard::get_key() {
  if (pending_.empty()) {
    throw Halt{kExitNoKeys, "the program waits for a key, and the key script is used up"};
  }
  const uint16_t code = pending_.front();
  pending_.pop_front();
  return code;
}

}  // namespace sim
