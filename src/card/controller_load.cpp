#include "card/controller_load.h"

#include "card/await.h"
#include "card/card_constants.h"
#include "card/controller_status.h"
#include "card/pcb_control.h"
#include "card/pcb_link.h"
#include "card/pci_setup.h"
#include "card/task_file.h"
#include "platform/exit_status.h"
#include "platform/services.h"

// The load frame and its waits.
namespace pcb_load_frame {
constexpr uint8_t kLoadCommand = 0x99;
constexpr uint8_t kLoading = 0xD9;  // first reply that starts the load wait
constexpr uint8_t kLoaded = 0xFF;   // reply that ends the load wait
constexpr uint16_t kLoadPolls = 400;
constexpr uint16_t kAfterFrameMs = 10;
constexpr uint16_t kAfterFirstReplyMs = 100;
constexpr uint16_t kPollGapMs = 100;
constexpr uint16_t kSettleBaseMs = 1000;  // plus kPollGapMs per poll that did not see kLoaded
constexpr uint16_t kRevisionZeroMs = 8000;
}  // namespace pcb_load_frame

namespace {

constexpr int kFrameBytes = 5;
constexpr uint16_t kAddressShift = 1;  // the address goes out shifted left one bit, high byte first
constexpr uint16_t kByteMask = 0xFF;
constexpr uint16_t kBitsPerByte = 8;

constexpr uint16_t kNoticeColumn = 36, kNoticeRow = 3;
constexpr uint16_t kStatusColumn = 60, kStatusRow = 3;
constexpr uint16_t kTimeOutColumn = 36, kTimeOutRow = 17;
constexpr uint16_t kAbortColumn = 36, kAbortRow = 19;

// "ТЕСТ ABORT   ВЫХОД - <ESC>" in code page 866.
constexpr const char* kAbortPrompt = "\x92\x85\x91\x92 ABORT   \x82\x9B\x95\x8E\x84 - <ESC>";

uint8_t read_reply() {
  return hw_in8(card_port(task_file::kLink));
}

// Polls for the end of the load, 100 ms apart, then lets the board settle for longer the later
// it ended (41 s when it never did).
void load_wait() {
  const uint32_t polls = await(
      pcb_load_frame::kLoadPolls,
      [] {
        pcb_select();
        return read_reply() == pcb_load_frame::kLoaded;
      },
      [](uint32_t) { hw_delay_ms(pcb_load_frame::kPollGapMs); });
  hw_delay_ms(
      static_cast<uint16_t>(pcb_load_frame::kSettleBaseMs + pcb_load_frame::kPollGapMs * polls));
}

uint16_t time_out() {
  run_facts.board.load = BoardLoad::kTimedOut;
  con_goto(kTimeOutColumn, kTimeOutRow);
  con_print("Time out");
  con_goto(kAbortColumn, kAbortRow);
  con_print("%s", kAbortPrompt);
  con_get_key();
  return 1;
}

}  // namespace

uint16_t pcb_load(uint16_t address, uint16_t number, uint16_t revision) {
  BoardReport& report = run_facts.board;
  if (address == pcb_load_frame::kNoLoadAddress) {
    report.load = BoardLoad::kSkipped;
    return 0;
  }

  pcb_reset_lines();
  pcb_select();
  const uint16_t shifted = static_cast<uint16_t>(address << kAddressShift);
  const uint16_t frame[kFrameBytes] = {
      pcb_load_frame::kLoadCommand,
      static_cast<uint16_t>(number & kByteMask),
      static_cast<uint16_t>(revision & kByteMask),
      static_cast<uint16_t>(shifted >> kBitsPerByte),
      static_cast<uint16_t>(shifted & kByteMask),
  };
  for (uint16_t byte : frame) {
    if (pcb_send_byte(byte) == 0) return time_out();
  }
  hw_delay_ms(pcb_load_frame::kAfterFrameMs);

  con_goto(kNoticeColumn, kNoticeRow);
  con_print("WAIT  LOADING PCB -->       ");
  const uint8_t first = read_reply();
  report.first_reply = first;
  hw_delay_ms(pcb_load_frame::kAfterFirstReplyMs);
  if (first == pcb_load_frame::kLoading) load_wait();
  if (revision == 0) hw_delay_ms(pcb_load_frame::kRevisionZeroMs);

  pcb_select();
  pcb_select();
  card_configure();
  pcb_select();
  pcb_select();
  read_reply();  // the first read after the set-up is not the status
  const ControllerStatus status = read_reply();
  report.load = BoardLoad::kDone;
  report.load_status = static_cast<uint8_t>(status);
  con_goto(kStatusColumn, kStatusRow);
  pcb_show_status(status);
  pcb_release();
  con_goto(kNoticeColumn, kNoticeRow);
  con_print("      ");

  if (!pcb_status_ready(status)) {
    con_get_key();
    sys_exit(exit_status::kNothingRead);
  }
  return 0;
}
