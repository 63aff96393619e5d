// The sort with duplicate marking over tables of the sizes a log reaches.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "convert/convert_state.h"
#include "convert/log_stages.h"
#include "sim/machine.h"

namespace {

// Keys in random order, one in twenty a repeat of an earlier key, so that marks are written.
std::vector<uint32_t> random_keys(size_t count) {
  std::mt19937 random(12000);
  std::vector<uint32_t> keys;
  for (size_t k = 0; k < count; ++k) {
    keys.push_back(k > 0 && k % 20 == 0 ? keys[random() % k] : static_cast<uint32_t>(random()));
  }
  return keys;
}

void BM_LogSortDefects(benchmark::State& state) {
  sim::Machine machine{sim::MachineOptions{}};
  machine.install();
  const std::vector<uint32_t> keys = random_keys(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t k = 0; k < keys.size(); ++k) defect_set_key(defect_table[k], keys[k]);
    state.ResumeTiming();
    benchmark::DoNotOptimize(log_sort_defects(static_cast<uint16_t>(keys.size())));
  }
  state.counters["comparisons/s"] =
      benchmark::Counter(static_cast<double>(keys.size()) * static_cast<double>(keys.size() - 1),
                         benchmark::Counter::kIsIterationInvariantRate);
}

// The yardstick: the same algorithm written tightly over native 32-bit keys (an exchange is a
// min/max, the duplicate mark and the 0xFF rule as in the program), carrying the right-hand entry
// along in a register instead of storing and reloading it, without the screen. The program's sort,
// which works on the table's big-endian bytes, should not be slower than this.
bool holds_ff_byte(uint32_t k) {
  return (k & 0xFF) == 0xFF || (k >> 8 & 0xFF) == 0xFF || (k >> 16 & 0xFF) == 0xFF ||
         (k >> 24) == 0xFF;
}

uint16_t tight_sort(std::vector<uint32_t>& keys) {
  const size_t n = keys.size();
  uint16_t sorted = static_cast<uint16_t>(n);
  for (size_t pass = 0; pass < n; ++pass) {
    uint32_t carried = keys[0];  // what the step before left at i + 1
    for (size_t i = 0; i + 1 < n; ++i) {
      const uint32_t right = keys[i + 1];
      keys[i] = right < carried ? right : carried;
      if (right == carried && !holds_ff_byte(carried)) {
        carried = kDuplicateMark;
        --sorted;
      } else if (right > carried) {
        carried = right;
      }
    }
    keys[n - 1] = carried;
  }
  return sorted;
}

void BM_TightTranscription(benchmark::State& state) {
  const std::vector<uint32_t> keys = random_keys(static_cast<size_t>(state.range(0)));
  std::vector<uint32_t> work;
  for (auto _ : state) {
    state.PauseTiming();
    work = keys;
    state.ResumeTiming();
    benchmark::DoNotOptimize(tight_sort(work));
  }
}

BENCHMARK(BM_LogSortDefects)->Arg(1000)->Arg(4000)->Arg(12000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TightTranscription)->Arg(1000)->Arg(4000)->Arg(12000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
