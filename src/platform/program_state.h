// The program's whole state for one run, in one place with one reset: what the services keep (the
// backend, the screen, the open files) and the data that the card, drive and conversion layers
// share, under the names they use. install_backend resets all of it, so that a second run in one
// process starts exactly as a fresh process would.
#pragma once

#include <cstdint>

#include "platform/process_state.h"
#include "platform/run_facts.h"

// ---- The shared types ---------------------------------------------------------------------------

// The card's configuration, read from PCI_CONF.ADR at every card_configure, or the defaults.
struct CardConfig {
  uint16_t card_enable;  // QRX_EN: exactly 1 finds and programs the cards and loads the board
  uint16_t vendor_id;    // VENDOR
  uint16_t device_id;    // DEVICE
  uint16_t bar0_value;   // BAR_0: written into BAR0 of the first card
  uint16_t bar1_offset;  // OFFSET: bar0_value + this goes into BAR1 of the first card
  uint16_t pcb_num;      // PCB_NUM: board number of the load frame
  uint16_t pcb_rev;      // PCB_REV: board revision of the load frame
  uint16_t pcb_adr;      // PCB_ADR: load address; 0xFFFE skips the load
};

// The card's task-file ports. `base_port` is set by every card_configure; the seven register
// ports by card_set_ports at the end of the bring-up.
struct TaskFilePorts {
  uint16_t base_port;          // +0 data (16-bit)
  uint16_t error_port;         // +1 error / features
  uint16_t sector_count_port;  // +2
  uint16_t lba_low_port;       // +3
  uint16_t lba_mid_port;       // +4
  uint16_t lba_high_port;      // +5
  uint16_t device_port;        // +6
  uint16_t status_port;        // +7 status / command
};

// Room for 11 whole sectors; every data word is stored high byte first.
constexpr int kSectorBufferBytes = 6048;

constexpr uint16_t kDefectTableEntries = 12000;
constexpr int kKeyBytes = 4;

// One defect's key: the low 32 bits of its LBA, most significant byte first.
struct DefectEntry {
  uint8_t bytes[kKeyBytes];
};
static_assert(sizeof(DefectEntry) == 4);

constexpr int kModelTextBytes = 40;
constexpr int kSerialTextBytes = 22;

// What the stages of one conversion run hand on to each other.
struct ConvertRun {
  char model_text[kModelTextBytes];
  char serial_text[kSerialTextBytes];
  uint16_t record_count;
  uint16_t stored_count;  // keys in defect_table: the record count, at most the table's size
  uint16_t sorted_count;
  int16_t defect_bin;
  int16_t defect_txt;
};

constexpr int kLineBytes = 80;

// The one text line from which the lines of defect.txt are assembled character by character.
struct LineBuffer {
  uint8_t text[kLineBytes];
  uint16_t index;  // where the next character goes; callers keep it below 78
};

// ---- The state ----------------------------------------------------------------------------------

struct ProgramState {
  platform::ProcessState process;
  CardConfig card_config;
  TaskFilePorts task_file_ports;
  uint16_t pci_last_word;  // the word of the last hw_pci_read_config_word that returned 0
  uint8_t sector_buffer[kSectorBufferBytes];
  DefectEntry defect_table[kDefectTableEntries];
  ConvertRun convert_run;
  LineBuffer line_buffer;
  RunFacts run_facts;
};
static_assert(sizeof(ProgramState::defect_table) == 48000);

extern constinit ProgramState program_state;

// The names under which the layers reach their parts of the state.
inline CardConfig& card_config = program_state.card_config;
inline TaskFilePorts& task_file_ports = program_state.task_file_ports;
inline uint16_t& pci_last_word = program_state.pci_last_word;
inline uint8_t (&sector_buffer)[kSectorBufferBytes] = program_state.sector_buffer;
inline DefectEntry (&defect_table)[kDefectTableEntries] = program_state.defect_table;
inline ConvertRun& convert_run = program_state.convert_run;
inline LineBuffer& line_buffer = program_state.line_buffer;
inline RunFacts& run_facts = program_state.run_facts;
