// base+k: the card's register at offset k from base_port, read afresh at every access.
#pragma once

#include <cstdint>

#include "card/task_file_ports.h"

inline uint16_t card_port(uint16_t offset) {
  return static_cast<uint16_t>(task_file_ports.base_port + offset);
}
