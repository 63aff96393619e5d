#!/usr/bin/env bash
# Runs every test executable once under valgrind's memcheck with full leak checking, and fails
# when any of them reports an error or a leak. Children are traced, so the qrxsim runs that the
# end-to-end and fault tests start are checked too, and so are the death tests' children.
#
# Usage: tests/valgrind.sh
#   QRX_VALGRIND_BUILD=DIR  test a tree already built there (default: build and use the release
#                           preset's build/release)
#   QRX_VALGRIND_SKIP=PATS  gtest patterns to leave out, ':'-separated (default: the two fault
#                           rows that run the drive's longest waits, 65,534 records without data
#                           and a drive that stays busy; the same code runs in the other rows and
#                           under the sanitizers; set it empty to run everything)
# Logs: DIR/valgrind/<test>.<pid>.log, one per process.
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
skip=${QRX_VALGRIND_SKIP-*FaultSuite*/no_drq:*FaultSuite*/drive_busy}

logs=$build/valgrind
rm -rf "$logs"
mkdir -p "$logs"
export QRX_SOURCE_DIR=$PWD

failed=()
start=$(date +%s)
while IFS= read -r test; do
  name=$(basename "$test")
  t0=$(date +%s)
  if valgrind --tool=memcheck --error-exitcode=1 --leak-check=full --trace-children=yes \
      --log-file="$logs/$name.%p.log" "$test" ${skip:+--gtest_filter=-$skip} \
      >"$logs/$name.out" 2>&1; then
    echo "ok   $name ($(($(date +%s) - t0)) s)"
  else
    echo "FAIL $name ($(($(date +%s) - t0)) s): see $logs/$name.*"
    failed+=("$name")
  fi
done < <(find "$build/tests" -type f -executable -name '*_test*' | sort)

echo "valgrind: $(($(date +%s) - start)) s for all test executables"
if [ ${#failed[@]} -ne 0 ]; then
  echo "valgrind found errors in: ${failed[*]}" >&2
  exit 1
fi
