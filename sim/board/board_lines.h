// The board's control lines as the control bytes in base+3 set them, and the card's line
// initialisation (0x80 written to base+4, with or without the board selected). The link takes
// frames only with its lines as the line initialisation leaves them: the mode lines 0x18 on,
// 0x09, 0x19 and 0x40 off, the 0x00/0x06 pulse given, the line drivers on (0x87, settled after
// their settling time: 200 ms by default) and the link on (0x9F).
#pragma once

#include <cstdint>
#include <string>

namespace sim {

class BoardLines {
 public:
  static constexpr uint8_t kLineInit = 0x80;  // base+4: the line initialisation

  explicit BoardLines(uint64_t drivers_settle_ns) : drivers_settle_ns_(drivers_settle_ns) {}

  void control(uint8_t value, uint64_t now_ns);
  void line_init(uint8_t value) {
    if (value == kLineInit) initialised_ = true;
  }

  bool link_on() const { return link_on_; }
  // What keeps the link from taking a frame, apart from the link switch; empty when nothing.
  std::string not_set_for_link() const;
  // Whether the line drivers are still settling at `now_ns`, and for how long more.
  bool drivers_settling(uint64_t now_ns) const {
    return drivers_on_ && now_ns < drivers_settled_ns_;
  }
  uint64_t drivers_settled_ns() const { return drivers_settled_ns_; }

 private:
  uint64_t drivers_settle_ns_;
  bool initialised_ = false;  // 0x80 in base+4 since power-on
  bool line18_ = false;
  bool line09_ = false;
  bool line19_ = false;
  bool line40_ = false;
  bool pulse00_started_ = false;
  bool pulse00_given_ = false;
  bool drivers_on_ = false;
  uint64_t drivers_settled_ns_ = 0;
  bool link_on_ = false;
};

}  // namespace sim
