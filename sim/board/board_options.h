// How a simulated controller board behaves; the defaults are a working board. The switches that
// change a reply or the load's length override what the working firmware would do. Each timing
// may lie anywhere inside the bounds that the card's documented waits allow (docs/sim-devices.md
// gives each bound and its source); the card's personalities (card_personalities.h) pick others.
#pragma once

#include <cstdint>

namespace sim {

// What the hold (control byte 0x59) does to the count.
enum class CountHold : uint8_t {
  kFrozen,    // the count stops while held and runs on from where it stood
  kLatchOnly  // the count runs on; the hold freezes only what the read-out latch shows
};

// How long the board takes over each step.
struct BoardTiming {
  // A clock edge in base+7 to its acknowledge (bound: the link's handshake budget).
  uint64_t ack_latency_ns = 1500;
  // A command byte to its reply in base+7 (bound: the program's 1 ms after the byte).
  uint64_t command_reply_us = 1000;
  // A frame's last byte to its status in base+7; the acknowledge of that byte drops meanwhile
  // and rises with the status (bound: the handshake budget after the program's 1 ms).
  uint64_t status_us = 1000;
  // The load frame to the boot loader's first reply (bound: the program's 10 ms).
  uint64_t load_reply_ms = 10;
  // After the image is in, its check reads it back (as long as the load took) and then needs
  // this (bound: 890 ms; the program waits 1000 ms and 100 ms a poll after it saw 0xFF, and its
  // first poll comes 110 ms after the frame).
  uint64_t check_set_up_ms = 890;
  // What a revision 0 board's check needs beyond that (bound: the program's 8 s).
  uint64_t revision_zero_ms = 8000;
  // 0x87 to the line drivers settled (bound: the program's 200 ms).
  uint64_t drivers_settle_ms = 200;
  // The shortest gap between two polls of the load that the boot loader can afford (bound: the
  // program's 100 ms).
  uint64_t poll_gap_ms = 100;
};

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
  // does not load and gives its status at once), and how long the image takes to load (more
  // than the first reply's 10 ms, which must see it loading).
  uint8_t load_first_reply = 0xD9;
  uint64_t load_ms = 400;
  uint8_t load_status = 0x50;
  // A command frame: the reply after the command byte, the status after the frame.
  uint8_t command_reply = 0xC0;
  uint8_t command_status = 0x50;
  BoardTiming timing;
  CountHold count_hold = CountHold::kFrozen;
  // The read-out latch gives the count's bytes only in one order (base+3, 6, 5, 4); off, any
  // order of reads while held gives one count.
  bool readout_in_order = false;
  // The count no longer runs and always shows `stuck_count` (clear and hold do nothing).
  bool timer_stuck = false;
  uint32_t stuck_count = 0;
  // Keep every control byte for control_bytes(). Every timer reading sends two, so long runs that
  // no test reads back turn this off.
  bool record_control_bytes = true;
};

}  // namespace sim
