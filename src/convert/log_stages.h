// The stages of the conversion run, in the order the run calls them. Each stage that writes files
// ends with a FileFailure; anything but kNone sends the run to the failure exit.
#pragma once

#include <cstdint>

#include "convert/convert_state.h"

// IDENTIFY, banner, model and serial on the screen, log header read; defect.bin and defect.txt
// created with their header parts. Fills the texts, the record count and both handles.
FileFailure log_read_header();
// Every record: 8 bytes to defect.bin, a line to defect.txt, the key (while the table has room)
// to defect_table; then both files closed. Sets the stored count.
FileFailure log_read_records();
// Sorts the first `count` entries in place and marks repeated keys; returns the sorted count.
uint16_t log_sort_defects(uint16_t count);
FileFailure log_write_sorted_txt(const char* model, const char* serial, uint16_t all_count,
                                 uint16_t sorted_count);
FileFailure log_write_sorted_bin(uint16_t sorted_count);
// Writes defect.dft, or refuses it above 4000 keys; shows the run's closing message.
FileFailure log_write_dft(uint16_t sorted_count);
// Shows the failure's message, waits for <ESC>, closes defect.bin if still open.
void log_failure_exit(FileFailure failure);
// "FILE CREATE ERROR", "FILE WRITE ERROR" or "FILE CLOSE ERROR" (the last one for kNone too).
const char* log_failure_message(FileFailure failure);
