/*
 * Feeds the five files in one fixed order through a single SHA-256, framing each so that its bytes
 * cannot be taken for a neighbour's.
 */
#include "tools/qrxreport/read/run_digest.h"

#include "tools/qrxreport/read/sha256.h"

namespace qrxreport {

std::string run_digest(const LogFiles& files) {
  Sha256 sha;
  for (const FileData* file : files_in_order(files)) {
    sha.update(reinterpret_cast<const uint8_t*>(file->name.data()), file->name.size());
    // The bytes not listed here start as zero; the size fills them next.
    uint8_t head[10] = {0, file->present ? uint8_t{1} : uint8_t{0}};
    for (size_t k = 0; k < 8; ++k) head[2 + k] = static_cast<uint8_t>(file->size >> (8 * k));
    sha.update(head, sizeof(head));
    sha.update(file->bytes.data(), file->bytes.size());
  }
  return sha.hex_digest();
}

}  // namespace qrxreport
