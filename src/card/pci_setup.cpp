/*
 * Places the cards on the PCI bus and fixes where the task file lies. card_configure loads the
 * configuration, surveys the instances, writes their BARs, reads them back and then resets the
 * board's lines. A PCI read error or an empty survey ends it early with a screen message, without
 * a return value for the caller. What it reads also goes into run_facts.cards. card_set_ports
 * derives its ports from the base_port stored by card_configure, so it has to run afterwards.
 */
#include "card/pci_setup.h"

#include <algorithm>
#include <iterator>

#include "card/card_config.h"
#include "card/card_constants.h"
#include "card/pcb_control.h"
#include "card/task_file.h"
#include "platform/services.h"

namespace {

// PCI configuration words of the card (byte offsets, 16-bit accesses).
namespace pci_reg {
constexpr uint16_t kCommand = 0x04;
constexpr uint16_t kBar0Low = 0x10;
constexpr uint16_t kBar0High = 0x12;
constexpr uint16_t kBar1Low = 0x14;
constexpr uint16_t kBar1High = 0x16;
}  // namespace pci_reg

// I/O, memory, bus master, special cycle and memory-write-and-invalidate enable.
constexpr uint16_t kPciCommandEnable = 0x001F;

// The survey and read-back look at instance indexes below this.
constexpr uint16_t kMaxInstances = 4;
static_assert(kMaxInstances == kSurveyInstances);

// After placing the instances, before reading them back.
constexpr uint16_t kPlacementSettleMs = 10;

// The four BAR words of one instance, in the order they are read.
constexpr uint16_t kBarWords[] = {pci_reg::kBar0Low, pci_reg::kBar0High, pci_reg::kBar1Low,
                                  pci_reg::kBar1High};
constexpr int kBarWordCount = 4;
// Indexes into a BarRow. The order must match kBarWords, since read_bars fills the row by position
// in that table.
enum BarWord { kBar0Low, kBar0High, kBar1Low, kBar1High };

constexpr uint16_t kReadColumn = 40, kReadRow = 1;
constexpr uint16_t kWrittenColumn = 40, kWrittenRow = 2;
constexpr uint16_t kErrorColumn = 40, kErrorRow = 10;

using BarRow = uint16_t[kBarWordCount];

uint8_t find(uint16_t index) {
  return hw_pci_find_device(card_config.device_id, card_config.vendor_id, index);
}

// Reads the instance's four BAR words into `row`; the first non-zero PCI code, or 0.
uint8_t read_bars(uint16_t index, BarRow& row) {
  for (int k = 0; k < kBarWordCount; ++k) {
    const uint8_t code =
        hw_pci_read_config_word(card_config.device_id, card_config.vendor_id, index, kBarWords[k]);
    if (code != pci_code::kSuccess) return code;
    // pci_last_word holds the result of the read just made, so it is copied before the next read
    // replaces it. After a failure the row keeps the words read so far.
    row[k] = pci_last_word;
  }
  return pci_code::kSuccess;
}

void write_word(uint16_t index, uint16_t reg, uint16_t value) {
  hw_pci_write_config_word(card_config.device_id, card_config.vendor_id, index, reg, value);
}

void place(uint16_t index, Placement placement) {
  write_word(index, pci_reg::kBar0High, 0);
  write_word(index, pci_reg::kBar0Low, placement.bar0);
  write_word(index, pci_reg::kBar1High, 0);
  write_word(index, pci_reg::kBar1Low, placement.bar1);
  // The command word goes last, so the enable bits are written once both BARs hold their new
  // addresses.
  write_word(index, pci_reg::kCommand, kPciCommandEnable);
}

void show_error(uint8_t code) {
  run_facts.cards.failure_code = code;
  con_goto(kErrorColumn, kErrorRow);
  con_print("Error pci BAR:  Error:%2X ", code);
}

}  // namespace

uint16_t card_load_base_port() {
  cfg_load();
  // The mask applies to the port alone; card_configure passes the unmasked bar0_value on to the
  // BAR.
  return card_config.bar0_value & kBasePortMask;
}

void card_configure() {
  // Set before the enable check, so card_port has its base even when the card is disabled and the
  // bus is left untouched.
  task_file_ports.base_port = card_load_base_port();
  CardSurvey& survey = run_facts.cards;
  survey = CardSurvey{};
  if (card_config.card_enable != kSwitchOn) return;
  survey.asked = true;

  BarRow snapshot[kMaxInstances] = {};
  uint16_t found = 0;
  uint8_t find_code = pci_code::kSuccess;
  // On leaving the loop, found is both the number of instances and the first index not looked up.
  // Nothing is written to the cards here, so a read error returns with the BARs as they were.
  for (; found < kMaxInstances; ++found) {
    find_code = find(found);
    if (find_code != pci_code::kSuccess) break;
    BarRow& row = snapshot[found];
    const uint8_t code = read_bars(found, row);
    if (code != pci_code::kSuccess) {
      show_error(code);
      return;
    }
    survey.found = static_cast<uint16_t>(found + 1);
    std::copy(std::begin(row), std::end(row), survey.bars_found[found]);
    con_goto(kReadColumn, kReadRow);
    con_print("R PCI_BAR:  :%4X%4X, %4X%4X PCB:%1X", row[kBar0High], row[kBar0Low], row[kBar1High],
              row[kBar1Low], found);
  }
  // find_code is then the code of the very first lookup. With one or more instances found, the
  // code that ended the loop just means there are no more.
  if (found == 0) {
    con_goto(kErrorColumn, kErrorRow);
    con_print("NO QRX Cart found");
    show_error(find_code);
    return;
  }

  // BAR1 lies at a configured distance from BAR0, in 16-bit arithmetic: 0xC001 with an offset of
  // 0x0400 gives 0xC401, and a sum past 0xFFFF wraps.
  place(0, Placement{card_config.bar0_value,
                     static_cast<uint16_t>(card_config.bar0_value + card_config.bar1_offset)});
  // Instance 0 took the configured place, so instance 1 uses kFixedPlacements[0], instance 2 the
  // next.
  for (uint16_t index = 1; index < kPlacedInstances && find(index) == pci_code::kSuccess; ++index) {
    place(index, kFixedPlacements[index - 1]);
  }
  hw_delay_ms(kPlacementSettleMs);

  // Goes by kMaxInstances rather than kPlacedInstances, so an instance that was found but not
  // placed is read back too.
  for (uint16_t index = 0; index < kMaxInstances && find(index) == pci_code::kSuccess; ++index) {
    BarRow& row = snapshot[index];
    const uint8_t code = read_bars(index, row);
    if (code != pci_code::kSuccess) {
      show_error(code);
      return;
    }
    survey.read_back = static_cast<uint16_t>(index + 1);
    std::copy(std::begin(row), std::end(row), survey.bars_placed[index]);
    con_goto(kWrittenColumn, kWrittenRow);
    con_print("W PCI_BAR:  :%4X%4X, %4X%4X ", row[kBar0High], row[kBar0Low], row[kBar1High],
              row[kBar1Low]);
  }
  pcb_reset_lines();
}

void card_set_ports() {
  // These fields are copies: a later change of base_port reaches card_port at once, but
  // task_file_port only after another call.
  TaskFilePorts& p = task_file_ports;
  p.error_port = card_port(task_file::kErrorFeatures);
  p.sector_count_port = card_port(task_file::kSectorCount);
  p.lba_low_port = card_port(task_file::kLbaLow);
  p.lba_mid_port = card_port(task_file::kLbaMid);
  p.lba_high_port = card_port(task_file::kLbaHigh);
  p.device_port = card_port(task_file::kDevice);
  p.status_port = card_port(task_file::kStatusCommand);
}
