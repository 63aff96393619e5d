// Finding the QRX cards on the PCI bus, placing their BARs, and fixing the task-file ports.
#pragma once

#include <cstdint>

// Loads the configuration and gives the task file's base port that it names (its first port; the
// card's registers are the 8 ports from there). card_configure starts with this.
uint16_t card_load_base_port();
// Loads the configuration, sets base_port, and (with card_enable = 1) finds, reports and places
// up to three instances, then resets the board's lines. Failures show only on the screen.
void card_configure();
// Sets the seven register ports of task_file_ports from base_port.
void card_set_ports();
