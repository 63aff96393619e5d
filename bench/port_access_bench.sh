#!/usr/bin/env bash
# Host work per simulated port access: qrxsim on a 12,000-record log (the log of
# qrxsim_whole_run_bench: distinct keys, descending) under callgrind, which counts instructions
# exactly, so that two builds compare without the noise of a loaded machine. Prints the calls into
# the program's three port services and the instructions each takes on average, the bus and the
# devices behind it included, and the whole run's count.
# Usage: bench/port_access_bench.sh [QRXSIM] [RECORDS] (default build/release/sim/qrxsim/qrxsim,
# 12000); the log is made with build/release's qrxlogimage, so build the release preset first.
# QRX_PROFILE=FILE keeps the profile there, for callgrind_annotate to show each function's share.
set -euo pipefail
cd "$(dirname "$0")/.."

qrxsim=$(realpath "${1:-build/release/sim/qrxsim/qrxsim}")
profile_copy=${QRX_PROFILE:+$(realpath -m "$QRX_PROFILE")}
records=${2:-12000}
bench=$PWD/bench
logimage=$PWD/build/release/tools/qrxlogimage/qrxlogimage

work=$(mktemp -d /tmp/qrx_port_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/defects"
awk -v n="$records" 'BEGIN { for (k = 0; k < n; ++k) printf "%d\n", 2 * 2^32 + 4096 * (n - k) }' |
  "$logimage" "$work/image.bin"

cd "$work"
valgrind --tool=callgrind --callgrind-out-file=profile "$qrxsim" --headless --image image.bin \
  --keys esc --date 2004-02-03 --time 09:05:07 >/dev/null 2>valgrind.txt
echo "records:       $records"
echo "whole run:     $(sed -n 's/.*Collected : //p' valgrind.txt) instructions"
"$bench/callgrind_calls.py" profile "hw_in8(" "hw_out8(" "hw_in16("
if [ -n "$profile_copy" ]; then cp profile "$profile_copy"; fi
