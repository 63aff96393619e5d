#!/usr/bin/env bash
# The conversion fuzzer's speed on a fixed set of inputs: libFuzzer runs every seed input RUNS
# times without mutating it, so two builds run exactly the same whole programs; prints executions
# per second of wall time and of CPU time (the steadier figure on a loaded machine). Build it first
# (cmake --preset fuzz && cmake --build --preset fuzz).
# Usage: bench/fuzz_conversion_bench.sh [FUZZER] [RUNS] (default build/fuzz/fuzz/fuzz_conversion, 20)
set -euo pipefail
cd "$(dirname "$0")/.."

fuzzer=$(realpath "${1:-build/fuzz/fuzz/fuzz_conversion}")
runs=${2:-20}
inputs=("$PWD"/fuzz/corpus/fuzz_conversion/*)

TIMEFORMAT='%R %U %S'
# A fuzzer that ends early (an input it cannot read, a failed check) would be timed as fast.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! times=$({ time "$fuzzer" -runs="$runs" "${inputs[@]}" >/dev/null 2>"$log"; } 2>&1); then
  tail -n 20 "$log" >&2
  echo "error: $fuzzer failed; nothing was measured" >&2
  exit 1
fi

awk -v n="$((runs * ${#inputs[@]}))" -v times="$times" 'BEGIN {
  split(times, t, " ")
  cpu = t[2] + t[3]
  printf "executions:     %d\nwall time:      %.2f s\nCPU time:       %.2f s\n", n, t[1], cpu
  printf "exec/s (wall):  %.1f\nexec/s (CPU):   %.1f\n", n / t[1], n / cpu
}'
