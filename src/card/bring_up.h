// The bring-up stage: configuration, PCI set-up, controller load and status, task-file ports.
#pragma once

// Returns with the task-file ports complete, or ends the process (status 0) when the board is
// not ready.
void card_bring_up();
