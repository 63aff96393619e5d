// The scripted keyboard: keys answered in order. An extended key gives 0, then its scan code.
// When the script is used up and the program asks for another key, the run halts with
// kExitNoKeys instead of hanging.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace sim {

class ScriptedKeyboard : public platform::Keyboard {
 public:
  // "esc", "enter", "space", "tab", "comma", "ctrl-c", "f1".."f10", "up", "down", "left",
  // "right", or one character.
  // Returns the codes the key produces, or nothing for an unknown name.
  static std::optional<std::vector<uint16_t>> codes_of(const std::string& name);
  // A comma-separated list of key names; false (and `error` says why) for a bad name.
  bool load(const std::string& list, std::string* error);

  void push(uint16_t code) { pending_.push_back(code); }
  size_t remaining() const { return pending_.size(); }
  uint16_t get_key() override;

 private:
  std::deque<uint16_t> pending_;
};

}  // namespace sim
