// Escaping of text taken from the files (the model and serial come from the drive) for each
// output. Bytes outside printable ASCII never reach an output raw.
#pragma once

#include <string>

namespace qrxreport {

// For a terminal: printable ASCII as it is, every other byte as \xNN.
std::string terminal_text(const std::string& text);

// For HTML text and attribute values: & < > " ' as entities, a byte from 0x80 up as the character
// of the same number (&#xNN;), a control byte as the text \xNN.
std::string html_text(const std::string& text);

// A JSON string with its quotes: " \ and control bytes escaped, every byte outside printable
// ASCII as \u00NN, so the document is plain ASCII whatever the files hold.
std::string json_string(const std::string& text);

}  // namespace qrxreport
