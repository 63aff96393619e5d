/*
 * Gathers link bytes into frames, answers them through the reply register and plays out the image
 * load against virtual time. The first byte of a selection fixes how many more the frame takes,
 * and the byte that brings that number to zero hands the frame to the load or the command
 * handling. Replies are set through answer(), which also sets when they become readable. An
 * accepted load that answers 0xD9 sets three times, loaded, checked and ready, and later accesses
 * and reply reads are judged against them. Nothing runs by itself: state changes when a call
 * brings the current time, which must not go backwards.
 */
#include "sim/board/board_firmware.h"

#include <string>

#include "sim/board/board_rules.h"

namespace sim {

namespace {

constexpr uint64_t kNsPerMs = VirtualClock::kNsPerMs;

constexpr size_t kLoadFrameBytes = 5;
constexpr size_t kLoadNumber = 1, kLoadRevision = 2, kLoadAddressHigh = 3, kLoadAddressLow = 4;
constexpr int kBitsPerByte = 8;

// The commands the firmware knows, and the bytes that follow each.
constexpr uint8_t kBringUpCommand = 0x21;
constexpr uint8_t kBringUpOperand = 0x10;
constexpr uint8_t kParameterCommand = 0x31;
constexpr size_t kOperandBytes = 1;
constexpr size_t kParameterBytes = 9;

// A reply of this class after a command byte asks for the rest of the frame.
constexpr int kClassShift = 4;
constexpr uint8_t kGoOnClass = 0xC;

constexpr uint64_t kNsPerUs = VirtualClock::kNsPerUs;

// Refusals: the class says what was wrong ("Abort comand", "Error parametrs").
namespace refusal {
constexpr uint8_t kUnknownCommand = 0x20;
constexpr uint8_t kByteAfterFrame = 0x2F;
constexpr uint8_t kWrongNumber = 0xA1;
constexpr uint8_t kWrongRevision = 0xA2;
constexpr uint8_t kWrongAddress = 0xA3;
constexpr uint8_t kWrongOperand = 0xA4;
}  // namespace refusal

std::string bytes_text(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t b : bytes) text += (text.empty() ? "" : " ") + hex_byte(b);
  return text;
}

}  // namespace

BoardFirmware::BoardFirmware(const BoardOptions& options, ProtocolMonitor& monitor,
                             ProtocolMonitor& mismatches)
    : options_(options),
      monitor_(monitor),
      mismatches_(mismatches),
      reply_(options.power_on_reply),
      reply_before_(options.power_on_reply) {}

uint64_t BoardFirmware::byte_received(uint8_t value, uint64_t now_ns) {
  // Set again only by a new selection, so each selection carries at most one frame.
  if (frame_start_) {
    frames_.emplace_back();
    frame_start_ = false;
    frames_.back().push_back(value);
    if (value == kLoadCommand) {
      // The command byte counts as part of the five, so four are left.
      bytes_left_ = kLoadFrameBytes - 1;
    } else {
      command_byte(value, now_ns);
    }
    return 0;
  }
  frames_.back().push_back(value);
  return frame_byte(value, now_ns);
}

uint64_t BoardFirmware::frame_byte(uint8_t value, uint64_t now_ns) {
  // Zero here means that the frame is complete, or that its command was refused or did not ask for
  // more; any further byte is an error.
  if (bytes_left_ == 0) {
    monitor_.record(board_rule::kByteAfterFrame,
                    hex_byte(value) + " after the frame " + bytes_text(frames_.back()));
    answer(refusal::kByteAfterFrame, now_ns, command_decoded(now_ns));
    return 0;
  }
  if (--bytes_left_ != 0) return 0;
  if (frames_.back().front() == kLoadCommand) {
    load_frame_complete(now_ns);
    return 0;
  }
  return last_command_byte(now_ns);
}

void BoardFirmware::load_frame_complete(uint64_t now_ns) {
  const std::vector<uint8_t>& f = frames_.back();
  // Address bytes 0x12 and 0x34 give 0x1234, which matches a configured image address of 0x091A,
  // since 0x091A << 1 is 0x1234.
  const Load load{f[kLoadNumber], f[kLoadRevision],
                  static_cast<uint16_t>(f[kLoadAddressHigh] << kBitsPerByte | f[kLoadAddressLow])};
  loads_.push_back(load);
  const uint16_t image_as_sent = static_cast<uint16_t>(options_.image_address << 1);
  uint8_t wrong = 0;
  const char* mismatch = nullptr;
  std::string what;
  // The first difference decides: a frame with both number and revision wrong gets the number's
  // refusal and one recorded mismatch.
  if (load.number != options_.number) {
    wrong = refusal::kWrongNumber;
    mismatch = board_mismatch::kNumber;
    what = "number " + hex_byte(load.number) + ", the board is " + hex_byte(options_.number);
  } else if (load.revision != options_.revision) {
    wrong = refusal::kWrongRevision;
    mismatch = board_mismatch::kRevision;
    what = "revision " + hex_byte(load.revision) + ", the board is " + hex_byte(options_.revision);
  } else if (load.address != image_as_sent) {
    wrong = refusal::kWrongAddress;
    mismatch = board_mismatch::kAddress;
    what = "address bytes " + hex_byte(f[kLoadAddressHigh]) + " " + hex_byte(f[kLoadAddressLow]) +
           ", the image is at " + hex_byte(image_as_sent >> kBitsPerByte) + " " +
           hex_byte(image_as_sent & 0xFF);
  }
  const uint64_t decoded_ns = now_ns + options_.timing.load_reply_ms * kNsPerMs;
  // No refusal code is 0, so 0 stands for a match, and `mismatch` is set whenever this branch is
  // taken.
  if (wrong != 0) {
    mismatches_.record(mismatch, "load frame " + bytes_text(f) + ": " + what);
    answer(wrong, now_ns, decoded_ns);
    return;
  }
  answer(options_.load_first_reply, now_ns, decoded_ns);
  // With any reply but 0xD9 no timed load runs: reads simply step through the first reply, one
  // 0xFF and then the status.
  if (options_.load_first_reply != kLoading) {
    phase_ = Phase::kFirstReply;
    return;
  }
  // Has to follow answer(), which puts the phase back to idle. The flags below are reset because
  // they belong to a single load.
  phase_ = Phase::kLoading;
  done_shown_ = false;
  polled_ = false;
  selected_since_poll_ = false;
  revision_zero_noted_ = false;
  const uint64_t load_ns = options_.load_ms * kNsPerMs;
  loaded_ns_ = now_ns + load_ns;
  // The check lasts as long as the load plus its set-up. With 200 ms to load and 50 ms of set-up,
  // the image is in at 200 ms and checked at 450 ms after the frame.
  checked_ns_ = loaded_ns_ + load_ns + options_.timing.check_set_up_ms * kNsPerMs;
  ready_ns_ = checked_ns_;
  if (options_.revision == 0) ready_ns_ += options_.timing.revision_zero_ms * kNsPerMs;
}

void BoardFirmware::command_byte(uint8_t value, uint64_t now_ns) {
  if (value != kBringUpCommand && value != kParameterCommand) {
    monitor_.record(board_rule::kUnknownCommand, "command " + hex_byte(value));
    answer(refusal::kUnknownCommand, now_ns, command_decoded(now_ns));
    // Makes any further byte of this selection count as a byte after the frame.
    bytes_left_ = 0;
    return;
  }
  answer(options_.command_reply, now_ns, command_decoded(now_ns));
  // A reply of 0xC0 has class 0xC and lets the frame go on; 0x50 has class 5 and ends it after the
  // command byte.
  const bool go_on = options_.command_reply >> kClassShift == kGoOnClass;
  // So 0x21 takes one more byte, and 0x31 takes ten: its operand and nine parameters.
  bytes_left_ =
      !go_on ? 0 : kOperandBytes + (value == kParameterCommand ? kParameterBytes : size_t{0});
}

uint64_t BoardFirmware::last_command_byte(uint64_t now_ns) {
  const std::vector<uint8_t>& f = frames_.back();
  // Present in every frame that gets here, because a command that goes on takes at least one byte
  // more. The value is checked for 0x21 alone.
  const uint8_t operand = f[1];
  const bool refused = f.front() == kBringUpCommand && operand != kBringUpOperand;
  if (refused) {
    monitor_.record(board_rule::kBadOperand, "command " + hex_byte(f.front()) + " operand " +
                                                 hex_byte(operand) + ", it takes " +
                                                 hex_byte(kBringUpOperand));
  }
  const uint64_t status_ns = now_ns + options_.timing.status_us * kNsPerUs;
  answer(refused ? refusal::kWrongOperand : options_.command_status, now_ns, status_ns);
  // Returned for a refused operand too, so the link goes busy the same way in both cases.
  return status_ns;
}

void BoardFirmware::answer(uint8_t reply, uint64_t now_ns, uint64_t valid_ns) {
  phase_ = Phase::kIdle;
  // Must run before the next two lines overwrite what it reads. If the previous reply never became
  // readable, the host still sees the one before it: with A showing and B pending, a new answer C
  // keeps A until C is valid.
  reply_before_ = now_ns < reply_valid_ns_ ? reply_before_ : reply_;
  reply_ = reply;
  reply_valid_ns_ = valid_ns;
}

uint8_t BoardFirmware::read_reply(uint64_t now_ns) {
  // An early read gets the old reply and leaves the phase alone, so it does not use up a step of
  // the load's sequence.
  if (now_ns < reply_valid_ns_) {
    monitor_.record(board_rule::kReplyReadEarly,
                    "base+7 read " + std::to_string((reply_valid_ns_ - now_ns) / 1000) +
                        " us before the reply " + hex_byte(reply_) + " was ready");
    return reply_before_;
  }
  switch (phase_) {
    case Phase::kIdle:
      return reply_;
    case Phase::kLoading:
      // Once the check is over, the gap between polls no longer matters.
      if (now_ns < ready_ns_) check_poll_gap(now_ns);
      if (now_ns < loaded_ns_) return kLoading;
      if (now_ns < ready_ns_) {
        // From now until the check ends, even selects and reply reads are refused by
        // access_during_load().
        done_shown_ = true;
        return kLoadDone;
      }
      break;
    case Phase::kFirstReply:
      phase_ = Phase::kStaleLatch;
      return reply_;
    case Phase::kStaleLatch:
      break;
  }
  // A finished load and the stale latch both end here: this read still gets 0xFF, and the next one
  // gets the load status.
  phase_ = Phase::kIdle;
  reply_ = options_.load_status;
  return kLoadDone;
}

void BoardFirmware::check_poll_gap(uint64_t now_ns) {
  // Judges a read just when a selection came since the last one, so repeated reads within one
  // selection pass. The first read of a load has nothing to be compared with.
  if (polled_ && selected_since_poll_ &&
      now_ns - last_poll_ns_ < options_.timing.poll_gap_ms * kNsPerMs) {
    monitor_.record(board_rule::kLoadPollTooSoon,
                    "base+7 polled " + std::to_string((now_ns - last_poll_ns_) / 1000) +
                        " us after the last read of the load");
  }
  polled_ = true;
  last_poll_ns_ = now_ns;
  selected_since_poll_ = false;
}

// The configuration told the program of no revision 0 (PCB_REV=0x100 sends 0 in the frame but is
// not the whole value 0 that gets the 8 s): the board is not the one configured.
void BoardFirmware::revision_zero_unwaited(uint64_t now_ns) {
  // One entry per load is enough; the next load frame clears the flag.
  if (revision_zero_noted_) return;
  revision_zero_noted_ = true;
  mismatches_.record(board_mismatch::kRevisionZeroWait,
                     "the board is revision 0 and was touched " +
                         std::to_string((ready_ns_ - now_ns) / kNsPerMs) +
                         " ms before the end of the check that a revision 0 board needs more: the "
                         "configuration does not name revision 0 (PCB_REV=0000)");
}

// The span starts at the moment the image is in and stops just before the status can be read.
bool BoardFirmware::settling(uint64_t now_ns) const {
  return phase_ == Phase::kLoading && now_ns >= loaded_ns_ && now_ns < ready_ns_;
}

bool BoardFirmware::access_during_load(Access access, uint64_t now_ns) {
  // Noted before any refusal, so even a select that is refused counts for the poll gap.
  if (access == Access::kSelect) selected_since_poll_ = true;
  if (settling(now_ns)) {
    // Until the host has seen 0xFF it may poll for it; after that nothing until the check ends.
    const bool poll = access == Access::kSelect || access == Access::kReplyRead;
    if (poll && !done_shown_) return true;
    // Before this time any board would still be checking, so the traffic breaks a rule. After it
    // only a revision 0 board is still busy, which points to a wrong configuration instead.
    if (now_ns < checked_ns_) {
      monitor_.record(board_rule::kTrafficBeforeSettled,
                      std::to_string((ready_ns_ - now_ns) / kNsPerMs) +
                          " ms before the check of the loaded image ends");
    } else {
      revision_zero_unwaited(now_ns);
    }
    return false;
  }
  // While the image loads, selects, reads and control bytes pass and link writes do not. Once the
  // status is ready everything passes, though the phase stays kLoading until a reply read or a new
  // answer ends it.
  if (access == Access::kLinkWrite && now_ns < loaded_ns_) {
    monitor_.record(board_rule::kLinkWhileLoading, "base+7 written while the image loads");
    return false;
  }
  return true;
}

}  // namespace sim
