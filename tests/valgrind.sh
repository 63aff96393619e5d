#!/usr/bin/env bash
# Runs every test executable once under valgrind's memcheck with full leak checking, and fails
# when any process reports an error or a leak. Children are traced, so the qrxsim and qrxlog runs
# that the end-to-end, fault and start-up tests start are checked too, and so are the death tests'
# children; a browser that a report test starts is not (not ours, and far too slow there), nor
# strace, which watches the files that qrxlog --help opens and would see valgrind's own, nor tmux,
# whose server closes the log descriptor and whose pane would show valgrind's own lines, nor
# unshare, whose mount a traced child may not make, nor the Python that checks the run records
# against their schema (none of them ours).
#
# Usage: tests/valgrind.sh
#   QRX_VALGRIND_BUILD=DIR  test a tree already built there (default: build and use the release
#                           preset's build/release)
#   QRX_VALGRIND_JOBS=N     test executables run side by side (default: the number of cores)
#   QRX_VALGRIND_SKIP=PATS  gtest patterns to leave out, ':'-separated (default: the fault row
#                           that reads 65,534 records without data, nearly two minutes under
#                           valgrind for one path that the other rows and the sanitizer run cover;
#                           the 200 whole runs of the sample log under swapped names, 16 minutes
#                           under valgrind for one run of qrxsim repeated, and the 600 runs of
#                           qrxreport and qrxsim in the tools' swap loops, 10 minutes there,
#                           whose opens the swap loops of CheckedOpen and PosixFiles check here
#                           too; and SHA-256's
#                           standard vectors, whose million bytes hashed five ways take over three
#                           minutes there for arithmetic on bytes that the test itself sets, which
#                           the sanitizer run checks; set it empty to run everything)
# Logs: DIR/valgrind/<test>.log (every process of the test, through one inherited descriptor, so
# that a child that drops its privileges can still write to it) and <test>.out (its output).
set -euo pipefail
cd "$(dirname "$0")/.."

command -v valgrind >/dev/null || {
  echo "valgrind is not installed (apt-get install valgrind)" >&2
  exit 1
}
build=${QRX_VALGRIND_BUILD:-}
if [ -z "$build" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release
  build=build/release
fi
export QRX_VALGRIND_SKIP=${QRX_VALGRIND_SKIP-*FaultSuite*/no_drq:SwappedNames.*:NameSwapLoop.*:QrxreportSha256.StandardTestVectorsWholeAndInPieces}
export QRX_VALGRIND_LOGS=$build/valgrind
export QRX_SOURCE_DIR=$PWD
rm -rf "$QRX_VALGRIND_LOGS"
mkdir -p "$QRX_VALGRIND_LOGS"

# One test executable; prints one line and fails when valgrind reported anything. A child's
# report need not change the test's result, so every process's summary is read.
run_one() {
  local test=$1 name logs=$QRX_VALGRIND_LOGS skip=$QRX_VALGRIND_SKIP t0
  name=$(basename "$test")
  t0=$(date +%s)
  if valgrind --tool=memcheck --error-exitcode=1 --leak-check=full --trace-children=yes \
      --trace-children-skip='*/chromium*,*/chrome*,*/strace,*/tmux,*/unshare,*/python3*' --log-fd=9 \
      "$test" ${skip:+--gtest_filter=-$skip} >"$logs/$name.out" 2>&1 9>"$logs/$name.log" &&
    ! grep -q "ERROR SUMMARY: [1-9]" "$logs/$name.log"; then
    echo "ok   $name ($(($(date +%s) - t0)) s)"
  else
    echo "FAIL $name ($(($(date +%s) - t0)) s): see $logs/$name.log and .out"
    return 1
  fi
}
export -f run_one

start=$(date +%s)
status=0
find "$build/tests" -type f -executable -name '*_tests' | sort |
  xargs -P "${QRX_VALGRIND_JOBS:-$(nproc)}" -I{} bash -c 'run_one "$1"' _ {} || status=1
echo "valgrind: $(($(date +%s) - start)) s for all test executables"
if [ $status -ne 0 ]; then
  echo "valgrind found errors (lines marked FAIL above)" >&2
fi
exit $status
