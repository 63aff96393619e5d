// The drive layer's task-file primitives, below the decoders and the commands: the status read,
// the dummy read of three registers, and the busy wait.
#pragma once

#include <cstdint>

// One read of the status register.
uint8_t ata_read_status();
// Reads the error, status and device registers, in this order, and discards them.
void ata_dummy_read();
// Polls until BSY is clear, one card timer unit and a dummy read apart; gives up silently after
// its budget of polls.
void ata_wait_not_busy();
