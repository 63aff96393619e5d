#!/usr/bin/env bash
# The conversion fuzzer's speed on a fixed set of inputs: libFuzzer runs every seed input RUNS
# times without mutating it, so two builds run exactly the same whole programs; prints the
# executions and the executions per second of wall time. Build it first (cmake --preset fuzz &&
# cmake --build --preset fuzz); compare two builds side by side on a loaded machine.
# Usage: bench/fuzz_conversion_bench.sh [FUZZER] [RUNS] (default build/fuzz/fuzz/fuzz_conversion, 20)
set -euo pipefail
cd "$(dirname "$0")/.."

fuzzer=$(realpath "${1:-build/fuzz/fuzz/fuzz_conversion}")
runs=${2:-20}
inputs=("$PWD"/fuzz/corpus/fuzz_conversion/*)

start=$(date +%s.%N)
"$fuzzer" -runs="$runs" "${inputs[@]}" >/dev/null 2>&1
end=$(date +%s.%N)

executions=$((runs * ${#inputs[@]}))
awk -v n="$executions" -v s="$start" -v e="$end" \
  'BEGIN { printf "executions:  %d\nwall time:   %.2f s\nexec/s:      %.1f\n", n, e - s, n / (e - s) }'
