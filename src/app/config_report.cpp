/*
 * Builds the text of the configuration check and counts its findings, from the reading in
 * run_facts.config and the values in card_config, which must both be filled before the call.
 * config_report puts the parts in order: the file's line, the key table, the warnings, the PCI
 * functions and the port blocks. For the last two it asks the caller's callbacks, where an empty
 * answer means no problem. Warnings and both kinds of problem add to one counter, which the result
 * line prints at the end.
 */
#include "app/config_report.h"

#include <cstdio>

#include "app/run_terms.h"
#include "card/card_config.h"
#include "card/config_check.h"
#include "platform/process_state.h"

namespace {

constexpr int kKeyColumn = 9;
constexpr int kTextColumn = 14;

std::string hex4(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

// A text as wide as the column or wider stays whole, so the next column then follows it without a
// space.
std::string padded(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

std::string source_line(const ConfigReading& reading) {
  const char* dos = cfg_file_path(reading.source);
  if (dos == nullptr) {
    return "no PCI_CONF.ADR in the current directory nor in C:\\ (" +
           std::string(platform::backend().c_drive_dir) + "): the built-in defaults are used";
  }
  std::string line = std::string(dos) + " (" + config_host_file(reading.source) + ")";
  if (reading.unreadable) line += " cannot be read: the built-in defaults are used";
  return line;
}

std::string key_lines(const ConfigReading& reading) {
  std::string out = padded("Key", kKeyColumn) + padded("Written", kTextColumn) + "Used\n";
  for (int k = 0; k < kConfigKeyCount; ++k) {
    const ConfigKeyReading& key = reading.keys[k];
    const std::string written = key.found ? config_text(key) : "(missing)";
    // This is the value in force, taken from card_config and not from the reading: the two differ
    // when a key is written but another one is missing.
    std::string used = hex4(card_config.*kCfgKeys[k].field);
    // One missing key sends every value to its default, so a key that was found is marked as well.
    if (!reading.complete || !key.found) used += " (the default)";
    out += padded(kCfgKeys[k].name, kKeyColumn) + padded(written, kTextColumn) + used + "\n";
  }
  return out;
}

// The functions the run programs, and who else owns them.
void add_functions(const PciFunctionCheck& functions, ConfigReport& report) {
  const uint16_t cards = programmed_cards(card_config);
  report.text += cards == 0 ? "PCI functions programmed: none (QRX_EN is not 0001)\n"
                            : "PCI functions programmed:\n";
  for (uint16_t instance = 0; instance < cards; ++instance) {
    const std::string problem = functions(instance);
    // Instances count from 0, the cards in the text from 1.
    report.text += "  card " + std::to_string(instance + 1) + ": " +
                   (problem.empty() ? "no driver owns it, if it is there" : problem) + "\n";
    if (!problem.empty()) ++report.findings;
  }
}

}  // namespace

ConfigReport config_report(const PortOwnerCheck& owners, const PciFunctionCheck& functions) {
  const ConfigReading& reading = run_facts.config;
  ConfigReport report{"PCI_CONF.ADR: " + source_line(reading) + "\n", 0};
  if (reading.source != ConfigSource::kNoFile && !reading.unreadable) {
    report.text += key_lines(reading);
    report.text += reading.complete
                       ? "The file's values are used.\n"
                       : "A key is missing: every value is the default (E Auto ADRES).\n";
  }

  const std::vector<std::string> warnings = config_warnings(reading, card_config);
  report.text += warnings.empty() ? "Warnings: none\n" : "Warnings:\n";
  for (const std::string& warning : warnings) report.text += "  " + warning + "\n";
  report.findings += static_cast<int>(warnings.size());

  add_functions(functions, report);
  report.text += "Port blocks placed:\n";
  for (const PortBlock& block : config_port_blocks(card_config)) {
    // The last port belongs to the block: 8 ports from 0x0300 end at 0x0307.
    const unsigned last = block.first + block.ports - 1u;
    const std::string problem = owners(block.first, last);
    std::string line = "  " + hex4(block.first) + "-" + hex4(last) + "  " + block.what;
    if (block.instance > 0) line += ", if there is one";
    line += problem.empty() ? ": free" : ": " + problem;
    report.text += line + "\n";
    if (!problem.empty()) ++report.findings;
  }
  report.text += report.findings == 0 ? "Result: clean\n"
                                      : "Result: " + std::to_string(report.findings) +
                                            (report.findings == 1 ? " finding\n" : " findings\n");
  return report;
}
