// Finding the QRX cards on the PCI bus, placing their BARs, and fixing the task-file ports.
#pragma once

// Loads the configuration, sets base_port, and (with card_enable = 1) finds, reports and places
// up to three instances, then resets the board's lines. Failures show only on the screen.
void card_configure();
// Sets the seven register ports of task_file_ports from base_port.
void card_set_ports();
