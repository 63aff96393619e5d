// How a simulated controller board behaves; the defaults are a working board. The switches that
// change a reply or the load's length override what the working firmware would do.
#pragma once

#include <cstdint>

namespace sim {

struct BoardOptions {
  bool silent = false;     // firmware dead: ignores the link, acknowledge stays 0, no replies
  bool ack_stuck = false;  // the acknowledge bit reads 1 whatever the clock does
  uint8_t power_on_reply = 0x00;  // the reply register before any frame
  // What the board is: a load frame must name its number and revision and the address its
  // image sits at (as the card's configuration gives them: 3, 4 and 0x0200 by default).
  uint8_t number = 3;
  uint8_t revision = 4;
  uint16_t image_address = 0x0200;
  // The load: the first reply after the load frame (0xD9: loading; anything else: the board
  // does not load and gives its status at once), and how long the image takes to load.
  uint8_t load_first_reply = 0xD9;
  uint64_t load_ms = 400;
  uint8_t load_status = 0x50;
  // A command frame: the reply after the command byte, the status after the frame.
  uint8_t command_reply = 0xC0;
  uint8_t command_status = 0x50;
  // The count no longer runs and always shows `stuck_count` (clear and hold do nothing).
  bool timer_stuck = false;
  uint32_t stuck_count = 0;
  // Keep every control byte for control_bytes(). Every timer reading sends two, so long runs that
  // no test reads back turn this off.
  bool record_control_bytes = true;
};

}  // namespace sim
