#!/usr/bin/env bash
# Builds the fuzz preset and runs each fuzzer for a bounded time over its seed corpus; exits
# non-zero when a fuzzer finds a crash, a hang or a failed check (its input is kept in
# build/fuzz/artifacts; rerun it with build/fuzz/fuzz/<fuzzer> <input>).
# Usage: fuzz/run.sh [SECONDS_PER_FUZZER] (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
fuzzers=(fuzz_config fuzz_conversion)
# Longest input of each: a configuration file well past its 2048-byte window; a log of 64 records.
declare -A max_len=([fuzz_config]=4096 [fuzz_conversion]=1024)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# Absolute paths: the fuzzers work in a scratch directory of their own.
build=$PWD/build/fuzz
corpus=$PWD/fuzz/corpus
mkdir -p "$build/artifacts"
status=0
for fuzzer in "${fuzzers[@]}"; do
  # New inputs go to a scratch corpus, so that the seeds in the repository stay as they are.
  work=$(mktemp -d)
  echo "== $fuzzer: ${seconds} s"
  if ! "$build/fuzz/$fuzzer" -max_total_time="$seconds" -max_len="${max_len[$fuzzer]}" \
      -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$fuzzer-" \
      "$work" "$corpus/$fuzzer" 2>"$build/$fuzzer.log"; then
    tail -n 40 "$build/$fuzzer.log"
    echo "$fuzzer FAILED (log: $build/$fuzzer.log)"
    status=1
  else
    grep -E "^stat::number_of_executed_units|^Done" "$build/$fuzzer.log" || true
  fi
  rm -rf "$work"
done
exit $status
