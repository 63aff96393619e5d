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

BENCHMARK(BM_LogSortDefects)->Arg(1000)->Arg(4000)->Arg(12000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
