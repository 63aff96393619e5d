// Arbitrary bytes as PCI_CONF.ADR. The reader must stay inside its 2048-byte window (the address
// sanitizer watches it) and leave exactly what an independent reading of the file gives: the
// file's values when all seven keys after QRX_EN are found behind the first "[VEK_50]", else the
// defaults, with card_enable 1 unless QRX_EN is found too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "card/card_config.h"
#include "fuzz/fuzzer_inputs.h"
#include "fuzz/scratch_dir.h"
#include "platform/services.h"
#include "sim/machine.h"

namespace {

constexpr size_t kWindow = kCfgWindowBytes;
constexpr size_t kMaxName = 16;
constexpr size_t kDigits = 4;
constexpr int kRadix = 16;
constexpr int kNameProbeBytes = 24;

const char* const kSection = "VEK_50";
const char* const kEnableKey = "QRX_EN";
const char* const kKeys[] = {"VENDOR",  "DEVICE",  "BAR_0",  "OFFSET",
                             "PCB_NUM", "PCB_REV", "PCB_ADR"};
constexpr int kKeyCount = static_cast<int>(std::size(kKeys));
constexpr CardConfig kDefaults = {0x0001, 0x8086, 0x0003, 0x01E8, 0x0206, 0x0003, 0x0004, 0x0200};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_config: %s\n", what);
  std::abort();
}

// The window as the file's first bytes, then zeros; longer than the window by the widest match,
// so that a match that starts near its end sees zero bytes, as the reader's does.
std::string window_of(const uint8_t* data, size_t size) {
  std::string window(reinterpret_cast<const char*>(data), std::min(size, kWindow));
  window.resize(kWindow + kMaxName + 1 + kDigits, '\0');
  return window;
}

// A digit: '0'..'9' as such, every other character its signed code less that of 'A' plus 10.
constexpr int kLetterBase = 'A' - 10;
int digit(char ch) {
  const int code = static_cast<signed char>(ch);
  return code >= '0' && code <= '9' ? code - '0' : code - kLetterBase;
}

// The value of `key` behind the first "[section]", found in plain string terms.
std::optional<uint16_t> lookup(const std::string& window, const std::string& section,
                               const std::string& key) {
  if (section.size() > kMaxName || key.size() > kMaxName) return std::nullopt;
  const std::string header = "[" + section + "]";
  const size_t at = window.find(header);
  if (at == std::string::npos || at >= kWindow) return std::nullopt;
  const size_t entry = window.find(key + "=", at + header.size());
  if (entry == std::string::npos || entry >= kWindow) return std::nullopt;
  int value = 0;
  for (size_t k = 0; k < kDigits; ++k)
    value = value * kRadix + digit(window[entry + key.size() + 1 + k]);
  const uint16_t result = static_cast<uint16_t>(value);  // modulo 65536
  if (result == kCfgNotFound) return std::nullopt;
  return result;
}

uint16_t* field(CardConfig& config, int k) {
  uint16_t* const fields[] = {&config.vendor_id,   &config.device_id, &config.bar0_value,
                              &config.bar1_offset, &config.pcb_num,   &config.pcb_rev,
                              &config.pcb_adr};
  return fields[k];
}

// What cfg_load must leave for this window, and whether the file was incomplete.
CardConfig expected_config(const std::string& window, bool* incomplete) {
  CardConfig config = kDefaults;
  *incomplete = false;
  for (int k = 0; k < kKeyCount; ++k) {
    const std::optional<uint16_t> value = lookup(window, kSection, kKeys[k]);
    if (!value) {
      *incomplete = true;
      return kDefaults;
    }
    *field(config, k) = *value;
  }
  config.card_enable = lookup(window, kSection, kEnableKey).value_or(kDefaults.card_enable);
  return config;
}

bool same(const CardConfig& a, const CardConfig& b) {
  return std::memcmp(&a, &b, sizeof(CardConfig)) == 0;
}

// cfg_find_value straight on a window of exactly its size on the heap, so that one byte read past
// it is caught; with every key and with a name taken from the input.
void check_find_value(const uint8_t* data, size_t size, const std::string& window) {
  auto exact = std::make_unique<CfgWindow>();
  std::memcpy(exact->bytes, window.data(), kWindow);
  for (const char* key : kKeys) {
    const std::optional<uint16_t> want = lookup(window, kSection, key);
    if (cfg_find_value(kSection, key, *exact) != want.value_or(kCfgNotFound)) {
      fail("cfg_find_value disagrees on a key");
    }
  }
  // A name from the input's first bytes, up to its first zero or line feed.
  std::string name(reinterpret_cast<const char*>(data), std::min<size_t>(size, kNameProbeBytes));
  name = name.substr(0, name.find_first_of(std::string("\0\n", 2)));
  const std::optional<uint16_t> as_key = lookup(window, kSection, name);
  if (cfg_find_value(kSection, name.c_str(), *exact) != as_key.value_or(kCfgNotFound)) {
    fail("cfg_find_value disagrees on a name from the input");
  }
  const std::optional<uint16_t> as_section = lookup(window, name, kEnableKey);
  if (cfg_find_value(name.c_str(), kEnableKey, *exact) != as_section.value_or(kCfgNotFound)) {
    fail("cfg_find_value disagrees on a section name from the input");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::resolve_inputs(argc, argv);
  fuzz::enter_scratch_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::clear_scratch_dir();
  {
    std::ofstream out("PCI_CONF.ADR", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  sim::MachineOptions options;
  options.cards = 0;
  sim::Machine machine(options);
  machine.install();
  cfg_load();

  const std::string window = window_of(data, size);
  bool incomplete = false;
  const CardConfig want = expected_config(window, &incomplete);
  if (!same(card_config, want)) fail("cfg_load left other values than the file's or defaults");
  const platform::Screen& screen = platform::screen();
  if (screen.text(5, 1, 12) != "Catalog Load") fail("no \"Catalog Load\" at (5,1)");
  const bool shown = screen.text(40, 10, 12) == "E Auto ADRES";
  if (shown != incomplete) fail("\"E Auto ADRES\" at (40,10) does not follow the file");

  check_find_value(data, size, window);
  return 0;
}
