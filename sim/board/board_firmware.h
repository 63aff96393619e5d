// The board's firmware as the link and the reply register show it: it decodes the frames it is
// sent by their bytes' values (the load frame and the commands it knows), answers in base+7 once
// it has had time to decode, and loads its image in virtual time, after which it checks the
// image before it takes traffic again. Every frame it refuses, and all traffic that comes before
// the firmware can take it, is recorded in the board's protocol monitor; a load frame that names
// another board, and a revision 0 board that the program was not told of, are recorded apart as
// mismatches of the configuration.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/board/board_options.h"
#include "sim/core/protocol_monitor.h"

namespace sim {

class BoardFirmware {
 public:
  static constexpr uint8_t kLoadCommand = 0x99;
  static constexpr uint8_t kLoading = 0xD9;  // the reply while the image loads
  static constexpr uint8_t kLoadDone = 0xFF;

  // The parameters of a complete load frame.
  struct Load {
    uint8_t number;
    uint8_t revision;
    uint16_t address;  // as sent: the configured address shifted left one bit
  };

  // What the host does to the board, for the rules that depend on the load.
  enum class Access : uint8_t { kSelect, kReplyRead, kLinkWrite, kOther };

  BoardFirmware(const BoardOptions& options, ProtocolMonitor& monitor, ProtocolMonitor& mismatches);

  // A new selection of the board: its next byte begins a frame.
  void selected() { frame_start_ = true; }
  // A byte from the link; when it ended a command frame, when the frame's status is in base+7
  // (0 otherwise).
  uint64_t byte_received(uint8_t value, uint64_t now_ns);
  uint8_t read_reply(uint64_t now_ns);
  // Checks an access against the load's timing; false when the firmware cannot take it. Only a
  // load has such rules, and every port access comes here: the rest is out of line.
  bool access(Access access, uint64_t now_ns) {
    return phase_ != Phase::kLoading || access_during_load(access, now_ns);
  }

  const std::vector<std::vector<uint8_t>>& frames() const { return frames_; }
  const std::vector<Load>& loads() const { return loads_; }

 private:
  enum class Phase : uint8_t {
    kIdle,        // the reply register holds `reply_`
    kLoading,     // the image loads, then is checked; 0xD9, then 0xFF
    kFirstReply,  // no load: `first_reply` once, then the stale 0xFF, then the status
    kStaleLatch,  // the register still holds the 0xFF of the load: one read lets the status in
  };

  uint64_t frame_byte(uint8_t value, uint64_t now_ns);
  void load_frame_complete(uint64_t now_ns);
  void command_byte(uint8_t value, uint64_t now_ns);
  uint64_t last_command_byte(uint64_t now_ns);
  // When a command byte taken at `now_ns` has its reply in base+7.
  uint64_t command_decoded(uint64_t now_ns) const {
    return now_ns + options_.timing.command_reply_us * VirtualClock::kNsPerUs;
  }
  // The reply the host may read from `valid_ns` on; before that it reads the one before.
  void answer(uint8_t reply, uint64_t now_ns, uint64_t valid_ns);
  bool settling(uint64_t now_ns) const;
  [[gnu::cold]] void revision_zero_unwaited(uint64_t now_ns);
  bool access_during_load(Access access, uint64_t now_ns);
  void check_poll_gap(uint64_t now_ns);

  BoardOptions options_;
  ProtocolMonitor& monitor_;
  ProtocolMonitor& mismatches_;

  std::vector<std::vector<uint8_t>> frames_;
  std::vector<Load> loads_;
  bool frame_start_ = true;  // the next byte begins a frame
  size_t bytes_left_ = 0;    // bytes the frame under way still takes

  uint8_t reply_;
  uint8_t reply_before_;
  uint64_t reply_valid_ns_ = 0;

  Phase phase_ = Phase::kIdle;
  uint64_t loaded_ns_ = 0;   // when the image is in; the check runs from then
  uint64_t checked_ns_ = 0;  // when the check is done, but for a revision 0 board's 8 s more
  uint64_t ready_ns_ = 0;    // when the check is done and the status can be read
  bool done_shown_ = false;  // the host has read the 0xFF of this load
  bool revision_zero_noted_ = false;  // the unwaited 8 s of this load are recorded
  // The polls of the load: its last base+7 read, and whether a selection came since.
  uint64_t last_poll_ns_ = 0;
  bool polled_ = false;
  bool selected_since_poll_ = false;
};

}  // namespace sim
