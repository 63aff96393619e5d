/*
 * Defines the card layer's state and resets it to zeros.
 */
#include "card/card_state.h"

constinit CardConfig card_config{};
constinit TaskFilePorts task_file_ports{};

void card_reset_state() {
  card_config = CardConfig{};
  task_file_ports = TaskFilePorts{};
}
