// What the card layer keeps for one run: the configuration in force and the task file's ports.
// card_reset_state gives both as a fresh process has them (program_reset does it for every run).
#pragma once

#include <cstdint>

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

extern constinit CardConfig card_config;
extern constinit TaskFilePorts task_file_ports;

void card_reset_state();
