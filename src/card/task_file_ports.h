// The card's task-file ports. `base_port` is set by every card_configure; the seven register
// ports by card_set_ports at the end of the bring-up.
#pragma once

#include <cstdint>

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

extern TaskFilePorts task_file_ports;
