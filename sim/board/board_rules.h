// The rules the controller board holds the host to, by the ids its protocol monitor records, and
// the mismatches of the configuration it records apart (docs/sim-devices.md explains each one).
#pragma once

namespace sim::board_rule {

// The link in base+7.
constexpr const char* kEdgeBeforeAck = "link-edge-before-ack";
constexpr const char* kDataWithRisingClock = "link-data-with-rising-clock";
constexpr const char* kMalformedLinkByte = "link-byte-malformed";
constexpr const char* kLinkDisabled = "link-while-disabled";
constexpr const char* kLinkLinesNotSet = "link-lines-not-set";
constexpr const char* kLinkWhileLoading = "link-while-loading";
// Frames.
constexpr const char* kUnknownCommand = "unknown-command";
constexpr const char* kBadOperand = "command-operand";
constexpr const char* kByteAfterFrame = "byte-after-frame";
constexpr const char* kReplyReadEarly = "reply-read-early";
constexpr const char* kLoadPollTooSoon = "load-poll-too-soon";
// The load and the control lines.
constexpr const char* kTrafficBeforeSettled = "traffic-before-settled";
constexpr const char* kTrafficAfter87 = "traffic-within-200-ms-of-0x87";
constexpr const char* kControlFrameOpen = "control-frame-not-released";
// The count.
constexpr const char* kCountOutOfOrder = "count-read-out-of-order";
constexpr const char* kCountWhileRunning = "count-read-while-running";

}  // namespace sim::board_rule

// What shows that the configuration names another board than the simulated one: recorded apart
// from the rules, since no program can tell it from the configuration it is given.
namespace sim::board_mismatch {

constexpr const char* kNumber = "board-number";
constexpr const char* kRevision = "board-revision";
constexpr const char* kAddress = "board-address";
// A revision 0 board touched during its 8 s more after the load, which only a configuration of
// revision 0 asks the program to wait.
constexpr const char* kRevisionZeroWait = "revision-zero-wait";

}  // namespace sim::board_mismatch
