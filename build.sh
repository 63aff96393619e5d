#!/usr/bin/env bash
# The project's two everyday commands, from a fresh Debian machine on:
#   ./build.sh demo    build, then run the program on the simulated card with its sample log
#   ./build.sh test    build, then run every test
# Either one installs the Debian packages it needs first. `./build.sh test asan` runs the tests
# under AddressSanitizer and UndefinedBehaviorSanitizer instead; `./build.sh hardening` runs the
# fuzzers for a minute each and the tests under valgrind. `./build.sh package` builds
# qrxlog_<version>_amd64.deb and checks it with lintian; `./build.sh test-package` then installs it
# in a clean Debian 12 chroot, tries it there and removes it again; `./build.sh test-pc` runs
# qrxlog on a QEMU PC (tests/pc/run.sh). `./build.sh usb-image` writes the bootable USB stick image
# build/qrxlog-usb.img; `./build.sh test-usb` boots it in QEMU and checks its runs.
# `./build.sh test-postgres` tests qrxreport's PostgreSQL archive on a server of its own.
# `./build.sh stress-ci` runs .ci/run pinned to two cores beside two CPU hogs;
# `./build.sh stress STAGE [RUNS] [HOGS]` runs one stage (test-pc, say) 20 times in a row beside
# six (QRX_STRESS_CORES: the two cores, 0,1 unless given).
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libncurses-dev libpci-dev libsqlite3-dev libpq-dev libcpp-httplib-dev
          nlohmann-json3-dev)
# The report's page is checked in a headless browser, its console view in tmux; qrxlog --help is
# watched under strace; the run record is held against its JSON Schema.
TEST_PACKAGES=(chromium tmux strace python3 python3-jsonschema)
# The archive's PostgreSQL back end is tested on Debian's own server, run by the tests; the web
# view in headless Chromium.
POSTGRES_TEST_PACKAGES=(postgresql python3 chromium)
# The hardening runs: the fuzzers are built with clang's libFuzzer, the tests run under valgrind.
HARDENING_PACKAGES=(clang libclang-rt-14-dev valgrind)
# The package: Debian's own tools build and check it (dpkg-buildpackage asks for build-essential;
# debian/ declares Rules-Requires-Root: no, so no fakeroot), and debootstrap makes the chroot it
# is installed in.
PACKAGE_PACKAGES=(build-essential debhelper dpkg-dev lintian debootstrap)
# The USB stick image: the guest kernel and initramfs (pc/), GRUB for BIOS and UEFI, the FAT
# partition made and filled without mounting it, the console's Cyrillic fonts and setfont, tput
# for the screens after a run.
USB_PACKAGES=(busybox-static cpio xz-utils grub-pc-bin grub-efi-amd64-bin mtools dosfstools fdisk
              console-setup-linux kbd ncurses-bin)
# Its tests boot it in QEMU with SeaBIOS and with OVMF (UEFI) and read the screen with Python.
USB_TEST_PACKAGES=(qemu-system-x86 ovmf python3)
USB_TEST_RECORDS=60
# The QEMU PC: the emulator (installed without its recommends), the guest's busybox, the
# initramfs archiver, the terminal it runs in, what pc/kernel.sh unpacks the kernel with, and
# what holds the runs' records against their JSON Schema.
PC_PACKAGES=(qemu-system-x86 busybox-static cpio tmux xz-utils python3 python3-jsonschema)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "error: these packages are missing and I am neither root nor able to use sudo:" >&2
      echo "  ${missing[*]}" >&2
      exit 1
    fi
  fi
  # Another apt run (a second build, an unattended upgrade) may hold the lock for a while.
  local wait=(-o DPkg::Lock::Timeout=600)
  "${sudo[@]}" apt-get "${wait[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait[@]}" install -y -qq \
    ${NO_RECOMMENDS:+--no-install-recommends} "${missing[@]}"
}

configure_and_build() {
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "$@"
}

demo() {
  install_missing "${PACKAGES[@]}"
  configure_and_build release --target qrxsim
  local dir=scratch/demo
  mkdir -p "$dir/defects"
  cd "$dir"
  if [ -t 0 ] && [ -t 1 ]; then
    # At the card's own pace, so that the progress can be watched.
    ../../build/release/sim/qrxsim/qrxsim --realtime
  else
    # No terminal to show the screen in: run headless, answer every prompt, print the screen.
    ../../build/release/sim/qrxsim/qrxsim --headless --keys esc,esc,esc,esc --screen screen.txt || true
    cat screen.txt
  fi
  echo "Output files: $(pwd)/defects"
  ls -l defects
}

run_tests() {
  local preset=${1:-release}
  install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
  configure_and_build "$preset"
  ctest --preset "$preset" -j "$(nproc)"
}

# qrxreport's archive on a real PostgreSQL server that the tests make, start, kill and stop.
test_postgres() {
  install_missing "${PACKAGES[@]}" "${POSTGRES_TEST_PACKAGES[@]}"
  configure_and_build release --target qrxreport qrxsim qrxlogimage
  local work=build/postgres-test
  rm -rf "$work"
  python3 tests/postgres/run.py --build build/release --work "$work"
}

# The fuzzers for a bounded time each, then every test executable under valgrind's memcheck.
hardening() {
  install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${HARDENING_PACKAGES[@]}"
  fuzz/run.sh 60
  configure_and_build release
  QRX_VALGRIND_BUILD=build/release QRX_VALGRIND_JOBS="$(nproc)" tests/valgrind.sh
}

package() {
  install_missing "${PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
  packaging/build_deb.sh
}

# debootstrap and chroot need root.
test_package() {
  package
  if [ "$(id -u)" -eq 0 ]; then
    packaging/test_in_chroot.sh
  else
    sudo packaging/test_in_chroot.sh
  fi
}

# The bootable USB stick image, build/qrxlog-usb.img.
usb_image() {
  install_missing "${PACKAGES[@]}" "${USB_PACKAGES[@]}"
  configure_and_build release --target qrxlog qrxreport
  pc/kernel.sh
  usb/build-image.sh build/release/src/host/qrxlog build/release/tools/qrxreport/qrxreport \
    build/qrxlog-usb.img
}

# The image booted from a USB stick in QEMU, on BIOS and on UEFI.
test_usb() {
  NO_RECOMMENDS=1 install_missing "${USB_TEST_PACKAGES[@]}"
  usb_image
  configure_and_build release --target qrxsim make_log_image
  # The QEMU PC's log drive (tests/pc), with fewer records: the conversion is tested there.
  build/release/tests/pc/make_log_image build/usb-test-log.img "$USB_TEST_RECORDS"
  python3 tests/usb/boot_test.py --image build/qrxlog-usb.img --qrxsim build/release/sim/qrxsim/qrxsim \
    --qrxreport build/release/tools/qrxreport/qrxreport --log-image build/usb-test-log.img \
    --records "$USB_TEST_RECORDS" --work build/usb-test
}

# qrxlog on a real kernel: a QEMU PC with QEMU's IDE drive in the card's place.
test_pc() {
  install_missing "${PACKAGES[@]}"
  NO_RECOMMENDS=1 install_missing "${PC_PACKAGES[@]}"
  configure_and_build release --target qrxlog qrxsim ata_probe make_log_image \
    host_qrxlog_start_tests
  tests/pc/run.sh build/release
}

# The stress runs: CI on a busy two-core machine. Everything runs pinned to STRESS_CORES (two
# cores; QRX_STRESS_CORES chooses others), with CPU hogs pinned beside it on the same cores.
STRESS_CORES=${QRX_STRESS_CORES:-0,1}
STRESS_CI_HOGS=2
STRESS_RUNS=20
STRESS_HOGS=6
# .ci/run must fit in an hour there.
CI_LIMIT_SECONDS=3600
STRESS_HOG_PIDS=()

stop_hogs() {
  [ ${#STRESS_HOG_PIDS[@]} -eq 0 ] && return 0
  kill "${STRESS_HOG_PIDS[@]}" 2>/dev/null || true
  wait "${STRESS_HOG_PIDS[@]}" 2>/dev/null || true
  STRESS_HOG_PIDS=()
}

# Runs COMMAND... on STRESS_CORES beside HOGS busy loops on the same cores, which end with it.
with_hogs() {  # HOGS COMMAND...
  local hogs=$1 i status=0
  shift
  trap stop_hogs EXIT
  for ((i = 0; i < hogs; i++)); do
    taskset -c "$STRESS_CORES" sh -c 'while :; do :; done' &
    STRESS_HOG_PIDS+=($!)
  done
  taskset -c "$STRESS_CORES" "$@" || status=$?
  stop_hogs
  return $status
}

minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }

# .ci/run, whole, beside two hogs; fails when it fails or takes more than the hour.
stress_ci() {
  local start elapsed
  start=$(date +%s)
  with_hogs $STRESS_CI_HOGS .ci/run
  elapsed=$(($(date +%s) - start))
  echo "stress-ci: .ci/run passed on cores $STRESS_CORES beside $STRESS_CI_HOGS CPU hogs in" \
    "$(minutes $elapsed)"
  if [ $elapsed -gt $CI_LIMIT_SECONDS ]; then
    echo "error: .ci/run took more than $(minutes $CI_LIMIT_SECONDS) there" >&2
    return 1
  fi
}

# One stage (test-pc, test-usb, ...) RUNS times in a row beside HOGS hogs, each run's output in
# build/stress/STAGE-N.log; stops at the first failure, which leaves that run's files as they are.
stress_stage() {  # STAGE [RUNS] [HOGS]
  local stage=${1:?usage: ./build.sh stress STAGE [RUNS] [HOGS]} runs=${2:-$STRESS_RUNS}
  local hogs=${3:-$STRESS_HOGS} log i start elapsed
  mkdir -p build/stress
  for ((i = 1; i <= runs; i++)); do
    log=build/stress/$stage-$i.log
    start=$(date +%s)
    if ! with_hogs "$hogs" ./build.sh "$stage" > "$log" 2>&1; then
      echo "stress: $stage failed in run $i of $runs (beside $hogs hogs on cores $STRESS_CORES);" \
        "see $log" >&2
      return 1
    fi
    elapsed=$(($(date +%s) - start))
    echo "stress: $stage run $i of $runs passed in $(minutes $elapsed)"
  done
  echo "stress: $stage passed $runs times in a row beside $hogs hogs on cores $STRESS_CORES"
}

case "${1:-}" in
  demo) demo ;;
  usb-image) usb_image ;;
  test-usb) test_usb ;;
  test) run_tests "${2:-release}" ;;
  hardening) hardening ;;
  package) package ;;
  test-package) test_package ;;
  test-pc) test_pc ;;
  test-postgres) test_postgres ;;
  stress-ci) stress_ci ;;
  stress) stress_stage "${@:2}" ;;
  *)
    echo "usage: ./build.sh demo | test [asan] | hardening | package | test-package | test-pc |" \
      "test-postgres | usb-image | test-usb | stress-ci | stress STAGE [RUNS] [HOGS]" >&2
    exit 2
    ;;
esac
