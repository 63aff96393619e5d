/*
 * Turns the text list into records of an image builder, one line at a time. Numbers go through one
 * bounded parser, which both the command line's bytes and the list's fields use.
 */
#include "tools/qrxlogimage/record_list.h"

#include <sstream>
#include <vector>

#include "sim/number_text.h"

namespace qrxlogimage {
namespace {

constexpr uint64_t kLbaMax = (uint64_t{1} << 48) - 1;
constexpr uint64_t kByteMax = 0xFF;

}  // namespace

bool parse_byte(const std::string& text, uint8_t* value) {
  uint64_t v = 0;
  if (!sim::parse_number(text, kByteMax, &v)) return false;
  *value = static_cast<uint8_t>(v);
  return true;
}

bool read_records(std::istream& in, sim::LogImageBuilder* image, std::string* error) {
  std::string line;
  // The number advances for blank and comment lines too, so an error names the line as an editor
  // counts it.
  for (size_t number = 1; std::getline(in, line); ++number) {
    // Without a '#' find gives npos, and the whole line is kept.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    if (fields.empty()) continue;
    sim::LogRecord record;
    uint64_t lba = 0;
    // "0x10 5 # x" gives two fields: LBA 16 and step 5, with the other byte left at its default.
    // The size is tested before a field is read, so no missing field is touched.
    const bool ok = fields.size() <= 3 && sim::parse_number(fields[0], kLbaMax, &lba) &&
                    (fields.size() < 2 || parse_byte(fields[1], &record.step)) &&
                    (fields.size() < 3 || parse_byte(fields[2], &record.other));
    if (!ok) {
      *error = "line " + std::to_string(number) +
               ": expected \"LBA [STEP [OTHER]]\", an LBA below 2^48 and bytes, found \"" + line +
               "\"";
      return false;
    }
    record.lba = lba;
    // Records added before a bad line stay in the builder, so after a failure the caller should
    // drop it.
    image->add(record);
  }
  return true;
}

}  // namespace qrxlogimage
