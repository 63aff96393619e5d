#!/usr/bin/env bash
# Checks what tests/pc/run.sh brought back from the QEMU PC; prints one line per failure and
# exits with their number (0: all passed).
#   tests/pc/check.sh BUILD_DIR RUN_DIR
set -uo pipefail
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd) out=$(cd "$2" && pwd)
expected=$here/expected
support=$here/../support
schema=$here/../../docs/qrxlog-run.schema.json
source "$here/pc_settings.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
status_of() { tr -d '\r' < "$out/ttyS1.log" | sed -n "s/^QRX exit $1 \([0-9]*\).*/\1/p"; }
# The guest's clock, in seconds since 1970, on its "QRX begin RUN" or "QRX exit RUN" line: the
# last field.
guest_clock() {  # begin|exit RUN
  tr -d '\r' < "$out/ttyS1.log" | sed -n "s/^QRX $1 $2 .* \([0-9]*\)\$/\1/p"
}
# The text at (column, row) of a saved screen, both from 1.
# The pane keeps no trailing blanks: a row is padded back to its 80 columns.
at() {
  local line
  line=$(sed -n "${3}p" "$1")
  while [ ${#line} -lt 80 ]; do line+=" "; done
  echo "${line:$(($2 - 1)):${#4}}"
}
expect_at() {  # SCREEN COLUMN ROW TEXT
  [ "$(at "$@")" = "$4" ] || fail "${1##*/}: \"$4\" not at ($2,$3): \"$(at "$@")\""
}
expect_status() {  # RUN STATUS
  [ "$(status_of "$1")" = "$2" ] || fail "$1: exit status \"$(status_of "$1")\", not $2"
}
# The files the run wrote are exactly NAMEs (none when none given); the guest's own, stderr.txt
# and terminal.txt, aside.
expect_files() {  # RUN [NAME...]
  local run=$1 files want
  shift
  files=$(ls "$out/files/$run" | grep -v '^stderr.txt$\|^terminal.txt$' | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  [ "$files" = "${want# }" ] || fail "$run: files written: \"$files\", not \"${want# }\""
}
# Standard error holds one line, the run's summary, and it matches PATTERN.
expect_summary() {  # RUN PATTERN
  local err=$out/files/$1/stderr.txt
  [ "$(wc -l < "$err")" = 1 ] && grep -q "$2" "$err" ||
    fail "$1: standard error is not the one line \"$2\": $(cat "$err")"
}
# The run's record, defects/qrxlog-run.json: valid against its schema, and holding each
# FIELD=JSON given (tests/support/json_expect.py).
expect_record() {  # RUN FIELD=JSON...
  local run=$1 record=$out/files/$1/qrxlog-run.json wrong
  shift
  [ -f "$record" ] || { fail "$run: no qrxlog-run.json"; return; }
  /usr/bin/python3 "$support/validate_json.py" "$schema" "$record" ||
    fail "$run: qrxlog-run.json does not pass docs/qrxlog-run.schema.json"
  wrong=$(/usr/bin/python3 "$support/json_expect.py" "$record" "$@") ||
    fail "$run: qrxlog-run.json: ${wrong//$'\n'/; }"
}
expect_same() {  # EXPECTED ACTUAL WHAT
  cmp -s "$1" "$2" || { fail "$3 differs from ${1#"$here/"}:"; diff "$1" "$2" | head -20; }
}
trim() { sed 's/ *$//' "$1"; }
size_of() { wc -c < "$1" | tr -d ' '; }
five_files=(defect.bin defect.txt sorted.txt sorted.bin defect.dft)
# defect.bin and defect.txt: a head, then one entry of a fixed size per record read.
bin_head=16 bin_record=8 txt_head=270 txt_record=45

# The drive layer on QEMU's drive, step by step, as recorded.
expect_status probe 0
# Without the access traces and the busy phases seen: how many polls a busy phase takes, and
# whether a poll falls into it at all, is a matter of timing.
results_only() { grep -v '^  accesses \|^  busy-seen ' "$1"; }
results_only "$expected/qemu-drive-probe.txt" > "$out/probe-expected-results.txt"
results_only "$out/files/probe/probe.txt" > "$out/probe-results.txt"
expect_same "$out/probe-expected-results.txt" "$out/probe-results.txt" "the drive probe's results"

# a) No card: the default IDs are not on QEMU's bus.
s=$out/screen-nocard-1.txt
if [ -f "$s" ]; then
  expect_at "$s" 40 10 "Error pci BAR:  Error:86 "
  expect_at "$s" 36 17 "Time out"
  expect_at "$s" 36 19 "ТЕСТ ABORT   ВЫХОД - <ESC>"
  expect_same "$expected/screen-nocard.txt" "$s" "the no-card screen"
else
  fail "nocard: its prompt never came"
fi
# The Time out ends the run before the drive: nothing read, no file, no run record either.
time_out="^qrxlog: nothing was read: Time out: "
expect_status nocard 10
expect_summary nocard \
  "${time_out}no QRX card with the configured VENDOR and DEVICE on the PCI bus\$"
expect_files nocard

# b) The PIIX IDE function in the card's place: what its configuration space answers, the
# writes QEMU saw, and the link's time-out without a board.
s=$out/screen-piix-1.txt
if [ -f "$s" ]; then
  expect_at "$s" 40 1 "R PCI_BAR:  :   0   0,    0   0 PCB:0"
  expect_at "$s" 40 2 "W PCI_BAR:  :   0   0,    0   0 "
  expect_at "$s" 36 17 "Time out"
  expect_at "$s" 36 19 "ТЕСТ ABORT   ВЫХОД - <ESC>"
  expect_same "$expected/screen-piix.txt" "$s" "the PIIX screen"
else
  fail "piix: its prompt never came"
fi
expect_status piix 10
expect_summary piix "${time_out}the controller board did not answer\$"
expect_files piix
# QEMU's trace of configuration writes to the PIIX function's header: the kernel's own come at
# boot, the program's from its first BAR write on: the piix run places the function once (the
# load's time-out ends the run), the frame run twice (before and after the skipped load), the
# atapiix run never: the last write is ata_piix's own, the latency timer (0x0D) that the kernel
# sets as the driver takes the function, before that run. Above the header (0x40 on) are
# ata_piix's timing registers, which it sets while it probes its drives, at a time of its own.
awk '/ 00:01.1 / && /@0x12 </ { on = 1 }
  on && / 00:01.1 / && $4 ~ /^@0x([0-9a-f]|[0-3][0-9a-f])$/ { print $4, $5, $6 }' "$out/trace.log" \
  > "$out/config-writes.txt"
expect_same "$expected/config-writes.txt" "$out/config-writes.txt" \
  "the configuration writes to 00:01.1"

# A whole conversion on one of QEMU's drives, held against qrxsim on the same image, model,
# serial, date and time: the five files byte for byte, and the last screen.
compare_with_qrxsim() {  # RUN
  local run=$1 d=$out/files/$1 sim=$out/qrxsim-$1 when year month day hour minute second
  when=$(tr -d '\r' < "$d/sorted.txt" 2>/dev/null |
    sed -n 's/^File Creation Date: \([0-9]*\)\.\([0-9]*\)\.\([0-9]*\)$/\3 \2 \1/p; s/^File Creation Time: *\([0-9]*\):\([0-9]*\):\([0-9]*\)$/\1 \2 \3/p' |
    tr '\n' ' ')
  read -r year month day hour minute second <<< "$when"
  if [ -z "${second:-}" ]; then
    fail "$run: no date and time in sorted.txt"
    return
  fi
  local date time began ended seen
  date=$(printf '%04d-%02d-%02d' $((10#$year)) $((10#$month)) $((10#$day)))
  time=$(printf '%02d:%02d:%02d' $((10#$hour)) $((10#$minute)) $((10#$second)))
  # The guest's clock (QEMU's RTC, started at PC_RTC_BASE, in UTC) as the guest read it before
  # and after the run: the files are stamped between the two, however slowly the guest ran.
  began=$(guest_clock begin "$run")
  ended=$(guest_clock exit "$run")
  seen=$(date -u -d "$date $time" +%s)
  [ -n "$began" ] && [ -n "$ended" ] && [ "$seen" -ge "$began" ] && [ "$seen" -le "$ended" ] ||
    fail "$run: sorted.txt says $date $time, not between the guest's clock at the run's start" \
      "and end ($(date -u -d "@${began:-0}" '+%F %T') and $(date -u -d "@${ended:-0}" '+%F %T'))"
  rm -rf "$sim" && mkdir -p "$sim/defects"
  (cd "$sim" && "$build/sim/qrxsim/qrxsim" --image "$out/log.img" --model "$PC_MODEL" \
    --serial "$PC_SERIAL" --date "$date" --time "$time" --headless --screen screen.txt \
    </dev/null >/dev/null 2>qrxsim.err) || fail "$run: qrxsim on the same drive: status $?"
  local f
  for f in "${five_files[@]}"; do
    cmp -s "$sim/defects/$f" "$d/$f" || fail "$run: $f differs from qrxsim's"
  done
  # After qrxlog ends the pane holds its last screen as drawn (rows 1 to 24: row 25 is where the
  # copy that it prints on leaving begins) and then that copy, 25 lines.
  local e=$out/screen-$run-end.txt lines
  lines=$(wc -l < "$e")
  sed -n "$((lines - 49)),$((lines - 26))p" "$e" > "$out/screen-$run-drawn.txt"
  sed -n "$((lines - 25)),$((lines - 1))p" "$e" > "$out/screen-$run-copy.txt"
  trim "$sim/screen.txt" | head -24 > "$sim/screen-24.txt"
  trim "$sim/screen.txt" > "$sim/screen-25.txt"
  expect_same "$sim/screen-24.txt" "$out/screen-$run-drawn.txt" "$run: the last screen"
  expect_same "$sim/screen-25.txt" "$out/screen-$run-copy.txt" "$run: the screen printed on leaving"
}

# A complete run on the log drive: status 0, its summary, its record, and the conversion held
# against qrxsim's (the record itself differs from qrxsim's by design: program, host_file).
expect_complete() {  # RUN
  expect_status "$1" 0
  expect_summary "$1" \
    "^qrxlog: $PC_RECORDS records read, every drive command done; files in defects/\$"
  expect_record "$1" exit_status=0 outcome='"complete"' records.count="$PC_RECORDS" \
    records.read="$PC_RECORDS" failed_commands.total=0 aborted=null
  compare_with_qrxsim "$1"
}

# c) The whole conversion on QEMU's drive at the card's default BAR_0, QRX_EN=0000: nothing but
# the conversion writes the device register, which the firmware left at device 1.
expect_complete drive

# The bring-up's command frame, rejected (no board answers), leaves device 1 selected: the
# conversion still runs without a prompt.
expect_complete frame

# The guest's C library has no converter for CP866 (no gconv file at all), in this run as in those
# before it, whose Cyrillic prompts were checked above: the conversion runs all the same.
gconv_files=$(tr -d '\r' < "$out/ttyS1.log" | sed -n 's/^QRX gconv files \([0-9]*\)$/\1/p')
[ "$gconv_files" = 0 ] || fail "nocp866: the guest holds gconv files: \"$gconv_files\", not 0"
expect_complete nocp866

# A run that qrxlog must refuse before it touches anything: its exit status, exactly one line
# on standard error saying why, no file, a screen left blank.
expect_refusal() {  # RUN STATUS PATTERN
  expect_status "$1" "$2"
  expect_summary "$1" "$3"
  expect_files "$1"
  [ -z "$(tr -d ' \n' < "$out/screen-$1-end.txt")" ] || fail "$1: the screen was touched"
}

# d) A user without port access.
expect_refusal noports 4 '^qrxlog: no access to I/O ports'

# The network card's IDs in PCI_CONF.ADR, e1000 bound to it since boot: refused with the one line
# that names the function, its IDs and its driver, before the screen, and nothing written to the
# card's configuration space by qrxlog. The kernel writes the BARs only as dwords at 0x10 and
# 0x14; qrxlog's placing would begin with the word at 0x12, and put 0x1E8 at 0x10.
nic=$(tr -d '\r' < "$out/ttyS1.log" | sed -n 's/^QRX pci 0000:\([0-9a-f:.]*\) 0x8086:0x100e e1000$/\1/p')
if [ -z "$nic" ]; then
  fail "e1000: no network card with its driver bound among the guest's PCI functions"
else
  nic_name=$(tr 'a-f' 'A-F' <<< "$nic")
  expect_refusal e1000 7 "^qrxlog: PCI function $nic_name (8086:100E) belongs to the driver e1000; VENDOR and DEVICE in PCI_CONF.ADR must name the QRX card, which no driver owns\$"
  grep -E "^pci_cfg_write [^ ]+ $nic @0x(12|16) |^pci_cfg_write [^ ]+ $nic @0x10 <- 0x1e8\$" \
    "$out/trace.log" > "$out/e1000-writes.txt"
  [ ! -s "$out/e1000-writes.txt" ] ||
    fail "e1000: qrxlog's configuration writes reached the network card: $(head -3 "$out/e1000-writes.txt")"
fi

# A second name of another file in defect.txt's place: FILE CREATE ERROR (its prompt answered),
# status 1, and the other file as it was.
expect_status hardlink 1
expect_summary hardlink '^qrxlog: FILE CREATE ERROR in the '
[ -f "$out/screen-hardlink-1.txt" ] && expect_at "$out/screen-hardlink-1.txt" 36 17 "FILE CREATE ERROR"
[ -f "$out/screen-hardlink-1.txt" ] || fail "hardlink: the failure exit's prompt never came"
[ "$(cat "$out/files/hardlink/other-file" 2>/dev/null)" = "another file, not qrxlog's" ] ||
  fail "hardlink: the other file was written through its second name: $(head -c 200 "$out/files/hardlink/other-file")"

# e) ata_piix has claimed both PIIX channels, and the PIIX function is in the card's place with
# BAR_0 at channel 0: the one line of the failure table, before the PCI set-up (no configuration
# write above) and the screen.
grep -q '^ *01f0-01f7 : ata_piix$' "$out/files/hosttest/ioports.txt" &&
  grep -q '^ *0170-0177 : ata_piix$' "$out/files/hosttest/ioports.txt" ||
  fail "atapiix: ata_piix does not hold both channels in /proc/ioports (files/hosttest/ioports.txt)"
expect_refusal atapiix 7 '^qrxlog: ports 0x01F0-0x01F7 belong to ata_piix '
expect_same "$expected/refusal-atapiix.txt" "$out/files/atapiix/stderr.txt" "the atapiix refusal"
# The PIIX function again, with BAR_0 at ports no driver owns: ata_piix owns the function itself,
# so it is refused all the same, and the trace above shows no write to it after the driver's.
expect_refusal piixfn 7 '^qrxlog: PCI function 00:01.1 (8086:7010) belongs to the driver ata_piix; VENDOR and DEVICE in PCI_CONF.ADR must name the QRX card, which no driver owns$'
# The host test of a driver's block, which the build host cannot run (no port access there), on
# this kernel's list: PCI conf1, serial and ata_piix.
expect_status hosttest 0
grep -q '^\[       OK \] QrxlogStart\.AConfiguredBlockThatADriverOwnsIsRefusedBeforeTheScreen' \
  "$out/files/hosttest/hosttest.txt" && ! grep -q 'SKIPPED' "$out/files/hosttest/hosttest.txt" ||
  fail "hosttest: the host test did not pass here: $(cat "$out/files/hosttest/hosttest.txt")"

drive_prompt="       For continue press - <ESC>       "

# f) Ctrl+C at a drive prompt: BAR_0 at a port block where nothing answers (every read 0xFF, so
# BSY) and no driver either, the first reset's prompt, and Ctrl+C pressed there.
# No entry of the guest's /proc/ioports holds a port of FIRST-LAST, the PCI bus's windows aside.
expect_free_ports() {  # FIRST LAST (hexadecimal)
  local range rest
  while read -r range rest; do
    case $rest in *"PCI Bus"*) continue ;; esac
    [ $((16#${range%-*})) -le $((16#$2)) ] && [ $((16#${range#*-})) -ge $((16#$1)) ] &&
      fail "ports $1-$2 are not free in /proc/ioports: $range $rest"
  done < "$out/files/hosttest/ioports.txt"
}
expect_free_ports 0160 0167
expect_free_ports 0364 0367  # BAR1 = BAR_0 + OFFSET, its 4 ports
s=$out/screen-ctrlcreset-1.txt
if [ -f "$s" ]; then
  expect_at "$s" 34 12 "              Drive Buisy            "
  expect_at "$s" 34 14 "$drive_prompt"
else
  fail "ctrlcreset: its prompt never came"
fi
[ ! -f "$out/screen-ctrlcreset-2.txt" ] || fail "ctrlcreset: Ctrl+C pressed more than once"
expect_status ctrlcreset 130
expect_summary ctrlcreset \
  '^qrxlog: aborted (Ctrl+C) during the drive reset; the files in defects/ are incomplete$'
expect_files ctrlcreset qrxlog-run.json
expect_record ctrlcreset exit_status=130 outcome='"aborted"' aborted.stage='"drive reset"' \
  aborted.at_record=null records.count=null records.read=0

# g) Ctrl+C in the middle of the records, as soon as the progress line shows: the records read
# until then are in defect.bin and defect.txt, closed whole; nothing sorted.
[ -f "$out/screen-ctrlcrecords-1.txt" ] || fail "ctrlcrecords: its progress line never came"
[ ! -f "$out/screen-ctrlcrecords-2.txt" ] || fail "ctrlcrecords: Ctrl+C pressed more than once"
expect_status ctrlcrecords 130
expect_files ctrlcrecords defect.bin defect.txt qrxlog-run.json
d=$out/files/ctrlcrecords
if [ -f "$d/defect.bin" ] && [ -f "$d/defect.txt" ]; then
  read_records=$((($(size_of "$d/defect.bin") - bin_head) / bin_record))
  [ "$(size_of "$d/defect.bin")" = $((bin_head + bin_record * read_records)) ] ||
    fail "ctrlcrecords: defect.bin is $(size_of "$d/defect.bin") bytes, no whole number of records"
  [ "$(size_of "$d/defect.txt")" = $((txt_head + txt_record * read_records)) ] ||
    fail "ctrlcrecords: defect.txt is $(size_of "$d/defect.txt") bytes, not the $read_records" \
      "records of defect.bin"
  expect_summary ctrlcrecords "^qrxlog: aborted (Ctrl+C) at record $read_records of\
 $PC_MANY_RECORDS; the files in defects/ are incomplete\$"
  expect_record ctrlcrecords exit_status=130 outcome='"aborted"' aborted.stage='"records"' \
    aborted.at_record="$read_records" records.count="$PC_MANY_RECORDS" records.read="$read_records"
fi

# h) Reads that fail: the disk ends PC_SHORT_MISSING sectors before the log. QEMU's drive answers
# a READ SECTORS past its end with ABRT and DSC clear (0x41, docs/qemu-vs-sim.md): the readiness
# check takes it for Seek Not Complete and prompts, on the failed command and on every later one
# while the drive keeps 0x41. The files are complete, each failed record repeating the one before.
n=0
for s in "$out"/screen-readerr-[0-9]*.txt; do
  [ -f "$s" ] || continue
  n=$((n + 1))
  expect_at "$s" 34 12 " Seek Not Complete "
  expect_at "$s" 34 14 "$drive_prompt"
done
[ $n -gt 0 ] || fail "readerr: no prompt came"
expect_status readerr 9
first_failed=$((PC_SHORT_RECORDS - PC_SHORT_MISSING))
first_lba=$((PC_FIRST_RECORD_LBA + first_failed))
failed_lbas="LBA $first_lba-$((first_lba + PC_SHORT_MISSING - 1))"
expect_summary readerr "^qrxlog: $PC_SHORT_RECORDS records, $PC_SHORT_MISSING reads failed\
 ($failed_lbas): their records repeat the one before; files in defects/\$"
expect_files readerr "${five_files[@]}" qrxlog-run.json
run0=failed_commands.runs.0
expect_record readerr exit_status=9 outcome='"read with errors"' records.count="$PC_SHORT_RECORDS" \
  records.read="$PC_SHORT_RECORDS" failed_commands.total="$PC_SHORT_MISSING" \
  failed_commands.unlisted=0 $run0.command='"READ SECTORS"' $run0.lba="$first_lba" \
  $run0.commands="$PC_SHORT_MISSING" $run0.first_record="$first_failed" \
  $run0.last_record="$((PC_SHORT_RECORDS - 1))" $run0.status=$((16#41)) $run0.code=10 \
  $run0.words_read=0 $run0.repeats_previous_record=true
bin=$out/files/readerr/defect.bin
[ "$(size_of "$bin")" = $((bin_head + bin_record * PC_SHORT_RECORDS)) ] ||
  fail "readerr: defect.bin is $(size_of "$bin") bytes, not $PC_SHORT_RECORDS records"
entry_at() { echo $((bin_head + bin_record * $1)); }
for ((r = first_failed; r < PC_SHORT_RECORDS; r++)); do
  cmp -s -n $bin_record -i "$(entry_at $((first_failed - 1))):$(entry_at $r)" "$bin" "$bin" ||
    fail "readerr: record $r of defect.bin is not record $((first_failed - 1)), the last one read"
done

# Every run gives the terminal back as it found it (guest-init.sh's terminal.txt: its settings
# before and after, then stty -a after): the same settings, line editing and echo on.
for run in nocard piix drive frame noports nocp866 hardlink ctrlcreset ctrlcrecords readerr \
  e1000 atapiix piixfn; do
  t=$out/files/$run/terminal.txt
  before=$(sed -n 's/^before //p' "$t" 2>/dev/null)
  after=$(sed -n 's/^after //p' "$t" 2>/dev/null)
  [ -n "$before" ] && [ "$before" = "$after" ] ||
    fail "$run: the terminal's settings before and after differ: \"$before\", \"$after\""
  grep -Eq '(^| )icanon( |$)' "$t" && grep -Eq '(^| )echo( |$)' "$t" ||
    fail "$run: line editing or echo is off after the run: $(grep -E 'icanon|echo' "$t")"
done

exit $failures
