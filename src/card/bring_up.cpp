#include "card/bring_up.h"

#include "card/card_config.h"
#include "card/card_constants.h"
#include "card/controller_load.h"
#include "card/controller_status.h"
#include "card/pcb_link.h"
#include "card/pci_setup.h"
#include "platform/exit_status.h"
#include "platform/services.h"

namespace {

// The bring-up's one command frame: command 0x21 with operand 0x10.
namespace bring_up_frame {
constexpr uint16_t kCommand = 0x21;
constexpr uint16_t kOperand = 0x10;
}  // namespace bring_up_frame
constexpr uint16_t kStatusColumn = 60, kStatusRow = 3;
}  // namespace

void card_bring_up() {
  card_configure();
  if (card_config.card_enable == kSwitchOn) {
    // A load that timed out has shown its prompt and had its key: nothing was read.
    if (pcb_load(card_config.pcb_adr, card_config.pcb_num, card_config.pcb_rev) == 1) {
      sys_exit(exit_status::kNothingRead);
    }
    card_configure();
    const ControllerStatus status =
        pcb_command(bring_up_frame::kOperand, bring_up_frame::kCommand, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    run_facts.board.command_sent = true;
    run_facts.board.command_status = static_cast<uint8_t>(status);
    con_print("\r\n");
    con_goto(kStatusColumn, kStatusRow);
    pcb_show_status(status);
  }
  card_set_ports();
}
