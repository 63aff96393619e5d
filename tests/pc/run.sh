#!/usr/bin/env bash
# The QEMU PC test: boots Debian's kernel with tests/pc/guest-init.sh under QEMU (TCG), qrxlog on
# the serial console inside an 80x25 tmux pane, answers its prompts with real key presses,
# brings the results back over the second serial port and checks them (tests/pc/check.sh).
#
#   tests/pc/run.sh BUILD_DIR        (BUILD_DIR: a release build with qrxlog, qrxsim, ata_probe,
#                                     make_log_image and host_qrxlog_start_tests)
#
# Everything goes to build/pc/run/: the guest's results line (ttyS1.log), the screens seen
# (screen-*.txt) and the bytes the pane received (pane.raw), the files brought back (files/RUN/),
# QEMU's trace of PCI configuration writes (trace.log) and the timings (timing.txt). Exit status
# 0 when every check passed.
set -euo pipefail
# Screen positions count characters, not bytes.
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: tests/pc/run.sh BUILD_DIR}" && pwd)
out=$top/build/pc/run
kernel=$top/build/pc/kernel
source "$here/pc_settings.sh"

ts() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(ts)" 'BEGIN { printf "%.1f", b - a }'; }
t_start=$(ts)

rm -rf "$out" && mkdir -p "$out/conf" "$out/files"
"$top/pc/kernel.sh"

# The drives: the same log image on PIIX channel 0 (for the probe), on PIIX channel 1 (for the
# frame run) and on the isa-ide channel at 0x1E8; two more isa-ide channels for a log of their
# own each: at 0x168 a disk that ends before the log does, at 0x1E0 a long log.
"$build/tests/pc/make_log_image" "$out/log.img" "$PC_RECORDS"
cp "$out/log.img" "$out/probe.img"
cp "$out/log.img" "$out/frame.img"
"$build/tests/pc/make_log_image" "$out/short.img" "$PC_SHORT_RECORDS"
truncate -s $(((PC_FIRST_RECORD_LBA + PC_SHORT_RECORDS - PC_SHORT_MISSING) * 512)) "$out/short.img"
"$build/tests/pc/make_log_image" "$out/many.img" "$PC_MANY_RECORDS"

# PCI_CONF.ADR of each run: [VEK_50] and eight keys, CR LF line ends.
adr() {  # NAME QRX_EN VENDOR DEVICE BAR_0 PCB_ADR
  printf '[VEK_50]\r\nQRX_EN=%s\r\nVENDOR=%s\r\nDEVICE=%s\r\nBAR_0=%s\r\nOFFSET=0206\r\nPCB_NUM=0003\r\nPCB_REV=0004\r\nPCB_ADR=%s\r\n' \
    "$2" "$3" "$4" "$5" "$6" > "$out/conf/$1.ADR"
}
adr nocard 0001 8086 0003 01E8 0200
adr piix 0001 8086 7010 01E8 0200
adr drive 0000 8086 0003 01E8 0200
adr frame 0001 8086 7010 0170 FFFE  # FFFE: no load frame
adr atapiix 0001 8086 7010 01F0 0200
adr e1000 0001 8086 100E 01E8 0200  # the network card, bound to its driver
adr piixfn 0001 8086 7010 01E8 0200  # the PIIX function once ata_piix owns it, BAR_0 free
adr readerr 0000 8086 0003 0168 0200
adr ctrlcreset 0000 8086 0003 0160 0200  # 0x160: no device there at all
adr ctrlcrecords 0000 8086 0003 01E0 0200

"$top/pc/initramfs.sh" -o "$out/initramfs.cpio.gz" --init "$here/guest-init.sh" \
  --bin "$build/src/host/qrxlog" --bin "$build/tests/pc/ata_probe" --add "$out/conf:/qrx/conf" \
  --module ata_piix --module e1000 --bin "$build/tests/host/host_qrxlog_start_tests" \
  --bin "$build/src/host/qrxlog:$build/src/host/qrxlog"
t_built=$(ts)

# A server of its own, so that two runs on one machine (two checkouts) never meet.
tmux=(tmux -L "qrx-pc-$$" -f /dev/null)
"${tmux[@]}" kill-server 2>/dev/null || true
qemu=(qemu-system-x86_64 -accel tcg -machine pc -m 256M -smp 1 -nodefaults -no-user-config
  -display none -monitor none -no-reboot
  -chardev stdio,id=console,signal=off -serial chardev:console
  -chardev "pipe,id=results,path=$out/ttyS1" -serial chardev:results
  -device "ide-hd,drive=probe,bus=ide.0,unit=0,model=$PC_MODEL,serial=$PC_SERIAL"
  -drive "file=$out/probe.img,format=raw,if=none,id=probe"
  -device "ide-hd,drive=frame,bus=ide.1,unit=0,model=$PC_MODEL,serial=$PC_SERIAL"
  -drive "file=$out/frame.img,format=raw,if=none,id=frame"
  -device isa-ide,id=isaide,iobase=0x1e8,iobase2=0x3ee,irq=11
  -device "ide-hd,drive=log,bus=isaide.0,unit=0,model=$PC_MODEL,serial=$PC_SERIAL"
  -drive "file=$out/log.img,format=raw,if=none,id=log"
  -device isa-ide,id=shortide,iobase=0x168,iobase2=0x36e,irq=10
  -device "ide-hd,drive=short,bus=shortide.0,unit=0,model=$PC_MODEL,serial=$PC_SERIAL"
  -drive "file=$out/short.img,format=raw,if=none,id=short"
  -device isa-ide,id=manyide,iobase=0x1e0,iobase2=0x3e6,irq=5
  -device "ide-hd,drive=many,bus=manyide.0,unit=0,model=$PC_MODEL,serial=$PC_SERIAL"
  -drive "file=$out/many.img,format=raw,if=none,id=many"
  -netdev hubport,id=nic,hubid=0 -device e1000,netdev=nic
  -rtc "base=$PC_RTC_BASE" -D "$out/trace.log" -trace pci_cfg_write
  -kernel "$kernel/vmlinux" -initrd "$out/initramfs.cpio.gz"
  -append "console=ttyS1 quiet panic=-1")
printf '%q ' "${qemu[@]}" > "$out/qemu-command.txt"
# The results line both ways, through QEMU's pair of FIFOs: what the guest sends is copied into
# ttyS1.log until QEMU closes its end; the host's answers go in through descriptor 4, opened
# read-write so that the open does not wait for QEMU.
mkfifo "$out/ttyS1.in" "$out/ttyS1.out"
cat < "$out/ttyS1.out" > "$out/ttyS1.log" &
results_reader=$!
exec 4<> "$out/ttyS1.in"
end_reader() {
  kill "$results_reader" 2>/dev/null || true
  wait "$results_reader" 2>/dev/null || true
}
# Once QEMU is gone, the copy ends when it has read what QEMU left in the FIFO: then ttyS1.log
# holds all that the guest sent. Bounded.
reader_seconds=30
finish_results() {
  local i
  for ((i = 0; i < reader_seconds * 10; i++)); do
    kill -0 "$results_reader" 2>/dev/null || break
    sleep 0.1
  done
  end_reader
}
trap 'end_reader; "${tmux[@]}" kill-server 2>/dev/null || true' EXIT
# Tells the guest that the host has seen its last marker (guest-init.sh waits for this).
answer_guest() { echo seen >&4; }
"${tmux[@]}" new-session -d -s pc -x 80 -y 25 \
  "$(printf '%q ' "${qemu[@]}"); echo \$? > $(printf '%q' "$out/qemu.status"); sleep 3600"
"${tmux[@]}" set-option -t pc status off >/dev/null
"${tmux[@]}" set-option -t pc history-limit 1000 >/dev/null
# Every byte that reached the pane, for a screen that went wrong.
"${tmux[@]}" pipe-pane -t pc "cat > $(printf '%q' "$out/pane.raw")"
t_boot=$(ts)

pane() { "${tmux[@]}" capture-pane -p -t pc; }
# The pane with its history: what scrolled off the top stays readable.
pane_all() { "${tmux[@]}" capture-pane -p -t pc -S -200; }
log_has() { grep -aq "^QRX $1" "$out/ttyS1.log" 2>/dev/null; }
# The text of a captured screen at (column, row), both from 1, `length` characters.
# The pane keeps no trailing blanks: the row is padded back to its 80 columns.
at() {  # SCREEN COLUMN ROW LENGTH
  local line
  line=$(sed -n "${3}p" <<< "$1")
  while [ ${#line} -lt 80 ]; do line+=" "; done
  echo "${line:$(($2 - 1)):$4}"
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Set once QEMU has been stopped: the runs left are not waited for.
stopped=0
stop_guest() {
  "${tmux[@]}" kill-server 2>/dev/null || true
  stopped=1
}

# Polls COMMAND until it succeeds; false after SECONDS, at once when the guest was stopped, and
# when WHILE_QEMU is "while-qemu", false once QEMU has ended and COMMAND fails on all it sent.
poll_until() {  # SECONDS WHILE_QEMU COMMAND...
  local end=$(($(date +%s) + $1)) while_qemu=$2
  shift 2
  [ $stopped = 0 ] || return 1
  until "$@"; do
    [ "$(date +%s)" -lt $end ] || return 1
    if [ "$while_qemu" = while-qemu ] && [ -s "$out/qemu.status" ]; then
      finish_results
      if "$@"; then return 0; fi
      return 1
    fi
    sleep 0.1
  done
}
# Waits for the guest's "QRX WHAT" line; false after the deadline.
wait_log() {  # WHAT SECONDS
  poll_until "$2" while-qemu log_has "$1"
}
# The guest's markers on ttyS0 (guest-init.sh): the pane's title is MARKER once everything the
# guest wrote there before it has been drawn. Not given up when QEMU ends: its last output is
# still drawn after that, the pane outlives it.
title_is() { [ "$("${tmux[@]}" display-message -p -t pc '#{pane_title}')" = "$1" ]; }
wait_marker() {  # MARKER SECONDS
  poll_until "$2" after-qemu title_is "$1"
}
# How long a marker may take to reach the pane after the line on ttyS1 that it follows.
marker_seconds=60

# The run that has not ended by its deadline: its screen saved, and a drive prompt that it did not
# expect, which it waits at for ever, told from a run that is merely slow.
fail_at_deadline() {  # RUN SECONDS [WHAT_WAS_DONE]
  local saved=$out/screen-$1-deadline.txt
  pane > "$saved"
  if grep -q 'For continue press\|RESET Error' "$saved"; then
    fail "$1: stopped at a drive prompt after $2 s${3:+, $3} (${saved##*/}); the guest is stopped"
  else
    fail "$1: still running after $2 s${3:+, $3} (${saved##*/}); the guest is stopped"
  fi
  stop_guest
}

# One qrxlog run: presses KEY (Escape unless given) whenever the screen holds PROMPT_TEXT at its
# place, the screen saved first. C-c (Ctrl+C) ends the run: it is pressed once, and the run's end
# waited for. The program draws from the top and the prompt last, so a screen that shows the whole
# prompt shows everything drawn before it.
run_scenario() {  # RUN SECONDS PROMPT_TEXT COLUMN ROW [KEY]
  local run=$1 end=$(($(date +%s) + $2)) n=0 key=${6:-Escape} screen
  [ $stopped = 0 ] || { fail "$run: not run, the guest was stopped"; return; }
  wait_log "begin $run" 120 || { fail "$run: the guest never started it"; return; }
  wait_marker "qrx-cleared $run" $marker_seconds ||
    { fail "$run: the cleared screen never reached the pane"; stop_guest; return; }
  # Each run's screens on their own: what an earlier run scrolled away is forgotten.
  "${tmux[@]}" clear-history -t pc
  answer_guest
  local t0
  t0=$(ts)
  while ! log_has "exit $run"; do
    [ "$(date +%s)" -lt $end ] || { fail_at_deadline "$run" "$2"; return; }
    screen=$(pane)
    if [ -n "$3" ] && [ "$(at "$screen" "$4" "$5" "${#3}")" = "$3" ]; then
      n=$((n + 1))
      pane > "$out/screen-$run-$n.txt"
      "${tmux[@]}" send-keys -t pc "$key"
      if [ "$key" = C-c ]; then
        wait_log "exit $run" $((end - $(date +%s))) ||
          { fail_at_deadline "$run" "$2" "Ctrl+C pressed"; return; }
        break
      fi
      sleep 0.5
    fi
    sleep 0.1
  done
  wait_marker "qrx-drawn $run" $marker_seconds ||
    { fail "$run: its last screen never reached the pane"; stop_guest; return; }
  pane_all > "$out/screen-$run-end.txt"
  answer_guest
  echo "$run: $(since "$t0") s, $n prompt(s) answered" >> "$out/timing.txt"
}

wait_log "begin probe" 60 || fail "the guest did not boot (see $out/ttyS1.log)"
echo "boot to init: $(since "$t_boot") s" >> "$out/timing.txt"
wait_log "exit probe" 120 || fail "the probe did not end"
run_scenario nocard 60 "ТЕСТ ABORT   ВЫХОД - <ESC>" 36 19
run_scenario piix 60 "ТЕСТ ABORT   ВЫХОД - <ESC>" 36 19
run_scenario drive "$PC_DRIVE_SECONDS" "" 0 0
run_scenario frame "$PC_DRIVE_SECONDS" "" 0 0
run_scenario noports 30 "" 0 0
run_scenario nocp866 "$PC_DRIVE_SECONDS" "" 0 0
run_scenario hardlink "$PC_DRIVE_SECONDS" "Operation Aborted   Exit - <ESC>" 36 19
drive_prompt="       For continue press - <ESC>       "
run_scenario ctrlcreset 60 "$drive_prompt" 34 14 C-c
run_scenario ctrlcrecords "$PC_DRIVE_SECONDS" "Defects Loaded..." 9 8 C-c
run_scenario readerr "$PC_DRIVE_SECONDS" "$drive_prompt" 34 14
run_scenario e1000 30 "" 0 0
run_scenario atapiix 30 "" 0 0
run_scenario piixfn 30 "" 0 0
wait_log "done hosttest" 60 || fail "the host test in the guest did not end"
wait_log poweroff 30 || fail "the guest did not power off"
for i in $(seq 50); do [ -s "$out/qemu.status" ] && break; sleep 0.1; done
"${tmux[@]}" kill-server 2>/dev/null || true
finish_results
echo "qemu: $(since "$t_boot") s; build of the guest: $(awk -v a="$t_start" -v b="$t_built" 'BEGIN { printf "%.1f", b - a }') s" >> "$out/timing.txt"

# The files the guest sent: "QRX file NAME", base64 lines, "QRX end", after "QRX begin RUN".
awk -v dir="$out/files" '
  /^QRX begin / { run = $3; system("mkdir -p " dir "/" run) }
  /^QRX file / { name = dir "/" (run == "" ? "." : run) "/" $3 ".b64"; printf "" > name; inside = 1; next }
  /^QRX end/ { inside = 0; close(name); next }
  inside { sub(/\r$/, ""); print >> name }
' <(tr -d '\r' < "$out/ttyS1.log")
for f in $(find "$out/files" -name '*.b64'); do base64 -d "$f" > "${f%.b64}" && rm "$f"; done

"$here/check.sh" "$build" "$out" || failures=$((failures + $?))
cat "$out/timing.txt"
if [ $failures -ne 0 ]; then
  echo "test-pc: $failures failure(s); see $out"
  exit 1
fi
echo "test-pc: all checks passed ($(since "$t_start") s)"
