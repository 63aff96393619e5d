#!/bin/sh
# shellcheck shell=busybox
# /init of the qrxlog stick: finds the stick it booted from by its label, shows what
# qrxlog --check-config finds in the stick's PCI_CONF.ADR (if anything) and asks whether to go on,
# runs qrxlog once on the first virtual console in the stick's top directory, each run's five
# files and its record in a new directory defects/<date>_<time>, adds a run with files to the
# database of runs on the stick, shows the run's end screen by how it ended, then says where the
# files are on the last row once the stick is unmounted, and powers off on a key. No network.
export PATH=/bin:/sbin:/usr/bin:/usr/sbin
# The console's terminfo entry, for tput and qrxreport's colours.
export TERM=linux

readonly LABEL=QRXLOG
readonly STICK=/mnt/stick
readonly CONSOLE=/dev/tty1
# The console fonts, console-WIDTHxHEIGHT.psf after the cells they draw (usb/build-image.sh).
readonly FONTS=/usr/share/consolefonts
# The framebuffer fonts' cells, the largest first; VGA text mode (BIOS) has no framebuffer and
# its own 8 x 16 cells fill the screen.
readonly FRAMEBUFFER_CELLS="16x32 14x28 12x24 11x22 10x20"
readonly TEXT_MODE_CELLS=8x16
readonly FRAMEBUFFER_SIZE=/sys/class/graphics/fb0/virtual_size
# The kernel modules the stick needs, in load order, as usb/build-image.sh chose them.
readonly MODULES=/etc/stick-modules
# USB disks show up a second or two after their controller's driver loads; a stick that has not
# appeared after this long is not there.
readonly STICK_WAIT_TENTHS=300
# Every run the stick has made, in qrxreport's archive, in the stick's top directory.
readonly RUNS_DB=qrxlog-runs.db
readonly SCREEN_COLUMNS=80
readonly SCREEN_ROWS=25
# The console's last row (counted from 0, as tput counts): where the files are stands there.
readonly LAST_ROW=$((SCREEN_ROWS - 1))
# qrxreport's exit statuses that mean it read the run: 0 the files agree, 1 findings, 3 the files
# agree but the run is partial (keys beyond the first 12000, no defect.dft, failed reads).
readonly QRXREPORT_AGREE=0
readonly QRXREPORT_FINDINGS=1
readonly QRXREPORT_PARTIAL=3
# qrxlog's exit statuses that the end screens tell apart.
readonly QRXLOG_COMPLETE=0
readonly QRXLOG_READ_WITH_ERRORS=9
readonly QRXLOG_NOTHING_READ=10
readonly QRXLOG_CONFIG_FINDINGS=11
readonly QRXLOG_ABORTED=130
# qrxlog's record of the run, beside its five files.
readonly RUN_RECORD=qrxlog-run.json
# qrxlog's standard error, kept in memory: its summary line, written after the program's last
# screen, would scroll that screen's top rows away.
readonly QRXLOG_MESSAGES=/tmp/qrxlog-stderr.txt
# What qrxlog --check-config says about the stick's PCI_CONF.ADR, before the run.
readonly CHECK_CONFIG=/tmp/check-config.txt
# The JSON reader: a document's values, one "path<TAB>value" a line.
readonly JSON_FIELDS=/usr/lib/qrxlog/json-fields.awk
readonly RECORD_FIELDS=/tmp/record.fields
readonly HISTORY_FIELDS=/tmp/history.fields
readonly COMPARE_FIELDS=/tmp/compare.fields
# The end screen's lines above the last row: how the run went, as each outcome tells it.
readonly OUTCOME=/tmp/outcome.txt
# The most entries of failed drive commands and of grown zones named on the end screen.
readonly FAILED_RUNS_SHOWN=6
readonly GROWN_ZONES_SHOWN=5
readonly SWITCH_OFF="You may switch the PC off now."
readonly UNMOUNT_FAILED="The stick $LABEL could not be unmounted: its files may be incomplete. Switch off."
# What read -n 1 gets for Enter (the end of the line, dropped) and for Escape.
readonly ENTER_KEY=
ESCAPE_KEY=$(printf '\033')
readonly ESCAPE_KEY

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# Only emergencies: a kernel message would write over the program's screen.
dmesg -n 1

# The cells of the largest font whose 80 x 25 cells fit on the framebuffer: the program's
# screen then fills as much of it as a font can.
console_cells() {
  local size width height cells
  size=$(cat $FRAMEBUFFER_SIZE 2>/dev/null) || { echo $TEXT_MODE_CELLS; return; }
  width=${size%,*}
  height=${size#*,}
  for cells in $FRAMEBUFFER_CELLS; do
    if [ $((width / ${cells%x*})) -ge $SCREEN_COLUMNS ] &&
      [ $((height / ${cells#*x})) -ge $SCREEN_ROWS ]; then
      echo "$cells"
      return
    fi
  done
  echo $TEXT_MODE_CELLS
}

exec <$CONSOLE >$CONSOLE 2>&1
setfont "$FONTS/console-$(console_cells).psf"
# The program's screen is 80 x 25; a framebuffer console larger than that shrinks to it.
stty rows $SCREEN_ROWS cols $SCREEN_COLUMNS

# Keys pressed before a question was on the screen must not answer it.
drop_typed_keys() {
  while read -r -s -n 1 -t 0.2 _; do :; done
}

# TEXT alone on the console's last row.
last_row() {
  tput cup $LAST_ROW 0
  tput el
  printf '%s' "$1"
}

# Says LINE on the console's last row, waits for a key and powers the PC off.
finish() {
  drop_typed_keys
  last_row "$1"
  read -r -s -n 1 _
  poweroff -f
}

# The JSON document FILE's values as field reads them; none when there is no such file.
read_fields() {
  if [ -f "$1" ]; then awk -f $JSON_FIELDS "$1"; fi
}

# The value at PATH among FIELDS (read_fields' lines); status 1 when there is none.
field() {
  awk -F '\t' -v path="$2" '$1 "" == path { print $2; found = 1; exit } END { exit !found }' "$1"
}

# The index in the array LIST among FIELDS of its first object whose KEY is VALUE; status 1
# when there is none.
index_of() {
  awk -F '\t' -v list="$2." -v key=".$3" -v value="$4" '
    $2 "" == value && index($1, list) == 1 {
      rest = substr($1, length(list) + 1)
      if (match(rest, /^[0-9]+\./) && substr(rest, RLENGTH) == key) {
        print substr(rest, 1, RLENGTH - 1)
        found = 1
        exit
      }
    }
    END { exit !found }' "$1"
}

# The number of values in the array of numbers or strings LIST among FIELDS.
count_of() {
  awk -F '\t' -v list="$2." '
    index($1, list) == 1 && substr($1, length(list) + 1) ~ /^[0-9]+$/ { n++ }
    END { print n + 0 }' "$1"
}

# "FIRST" or "FIRST-LAST".
span() {
  if [ "$1" = "$2" ]; then echo "$1"; else echo "$1-$2"; fi
}

# N new defects in words: "no new defects", "1 new defect", "12 new defects".
new_defects() {
  case $1 in
    0) echo "no new defects" ;;
    1) echo "1 new defect" ;;
    *) echo "$1 new defects" ;;
  esac
}

# The configuration as qrxlog read it, its warnings, and the PCI functions and port blocks that
# are another's.
config_lines() {
  grep -v -e '^PCI functions programmed:' -e '^  card [0-9]*: no driver owns it, if it is there$' \
    -e '^Port blocks placed:$' -e '^  0x[0-9A-F]\{4\}-0x[0-9A-F]\{4\}  .*: free$' $CHECK_CONFIG
}

# qrxlog --check-config's findings in the stick's PCI_CONF.ADR, and a key: Enter goes on to the
# run (status 0), Escape stops before it (status 1).
go_on_despite_findings() {
  local key
  tput clear
  echo "qrxlog --check-config finds something to look at in PCI_CONF.ADR on the stick:"
  config_lines | fold -s -w $SCREEN_COLUMNS | head -n $((LAST_ROW - 1))
  drop_typed_keys
  last_row "Enter: run qrxlog all the same.   Escape: stop, run nothing."
  while read -r -s -n 1 key; do
    case $key in
      "$ENTER_KEY") return 0 ;;
      "$ESCAPE_KEY") return 1 ;;
    esac
  done
  # No keyboard to answer with.
  return 1
}

# Whether the run left files in defects/RUN: "files", or "nothing" when the directory holds
# none but the run's record (read before), which goes with it.
kept_by_run() {
  local dir="$STICK/defects/$1"
  [ "$(ls -A "$dir")" != "$RUN_RECORD" ] || rm "$dir/$RUN_RECORD"
  if rmdir "$dir" 2>/dev/null; then echo nothing; else echo files; fi
}

# Whether a qrxreport status says that it read the run.
qrxreport_read() {
  [ "$1" -eq $QRXREPORT_AGREE ] || [ "$1" -eq $QRXREPORT_FINDINGS ] || [ "$1" -eq $QRXREPORT_PARTIAL ]
}

# The run's summary and zone map in place of the program's last screen (qrxreport's message
# instead when it cannot read the files: status 1).
show_view() {
  tput clear
  qrxreport --tty "$1"
  qrxreport_read $?
}

# Adds the run in DIR to the database of runs; a note among the outcome's lines when it cannot
# (status 1).
archive_run() {
  qrxreport archive $RUNS_DB "$1" >/dev/null 2>&1
  qrxreport_read $? && return
  echo "This run could not be added to $RUNS_DB on the stick." >>$OUTCOME
  return 1
}

# The 1 GB zones that grew most between the compared runs: "24 (+12), 3 (+1)".
grown_zones() {
  local k=0 zone zones=
  while [ $k -lt $GROWN_ZONES_SHOWN ] && zone=$(field $COMPARE_FIELDS grown_zones.$k.zone); do
    zones="${zones:+$zones, }$zone (+$(field $COMPARE_FIELDS grown_zones.$k.growth))"
    k=$((k + 1))
  done
  field $COMPARE_FIELDS grown_zones.$k.zone >/dev/null && zones="$zones, ..."
  echo "$zones"
}

# How the drive changed since the run of AT, whose files are in OLD, up to the run in NEW; the
# growth the archive counted (GROWTH) when OLD's files are no longer on the stick.
change_since() {
  local old="$1" new="$2" at="$3" growth="$4" added line
  qrxreport compare "$old" "$new" --json 2>/dev/null | awk -f $JSON_FIELDS >$COMPARE_FIELDS
  if [ "$(field $COMPARE_FIELDS compared)" != true ]; then
    echo "History: $(new_defects "$growth") since the run of $at (its files are no longer on the stick)."
    return
  fi
  added=$(count_of $COMPARE_FIELDS new_defects)
  line="History: $(new_defects "$added") since the run of $at ($(count_of $COMPARE_FIELDS gone_defects) gone)"
  [ "$added" -eq 0 ] || line="$line; the 1 GB zones that grew: $(grown_zones)"
  echo "$line."
}

# The history line of the complete run in DIR: the drive, by its serial and then its model, in
# the database of runs, and what changed since its run before this one there. Nothing when the
# database does not hold this run.
history_line() {
  local dir="$1" drive runs ours previous at
  qrxreport history $RUNS_DB "$(field $RECORD_FIELDS drive.serial)" --json 2>/dev/null |
    awk -f $JSON_FIELDS >$HISTORY_FIELDS
  drive=$(index_of $HISTORY_FIELDS drives model "$(field $RECORD_FIELDS drive.model)") || return
  runs=drives.$drive.runs
  ours=$(index_of $HISTORY_FIELDS "$runs" source "$dir") || return
  if [ "$ours" -eq 0 ]; then
    echo "History: first run of this drive on this stick."
    return
  fi
  previous=$runs.$((ours - 1))
  at=$(field $HISTORY_FIELDS "$previous.run_at")
  [ "$at" != null ] || at="an unknown date"
  change_since "$(field $HISTORY_FIELDS "$previous.source")" "$dir" "$at" \
    "$(field $HISTORY_FIELDS "$runs.$ours.growth")"
}

# What became of the records FIRST to LAST, whose reads failed: whether they REPEAT the one before.
failed_records() {
  case $1-$3 in
    "$2-true") echo "record $1 repeats the one before" ;;
    "$2-false") echo "record $1 has its data" ;;
    *-true) echo "records $1-$2 repeat the one before" ;;
    *) echo "records $1-$2 have their data" ;;
  esac
}

# One entry of the record's failed drive commands, by its path F among the record's fields.
failed_command_line() {
  local f="$1" lba commands first condition times
  lba=$(field $RECORD_FIELDS "$f.lba")
  commands=$(field $RECORD_FIELDS "$f.commands")
  first=$(field $RECORD_FIELDS "$f.first_record")
  condition=$(field $RECORD_FIELDS "$f.condition")
  if [ "$lba" = null ]; then
    times=
    [ "$commands" -eq 1 ] || times=" ($commands times)"
    echo "  $(field $RECORD_FIELDS "$f.command")$times: $condition"
  elif [ "$first" = null ]; then
    echo "  the log header (LBA $lba): $condition"
  else
    echo "  LBA $(span "$lba" $((lba + commands - 1))): $(failed_records "$first" \
      "$(field $RECORD_FIELDS "$f.last_record")" \
      "$(field $RECORD_FIELDS "$f.repeats_previous_record")"); $condition"
  fi
}

# The outcome of a run read with errors: the drive commands that failed, from its record.
failed_commands() {
  local k=0
  field $RECORD_FIELDS failed_commands.total >/dev/null || { cat $QRXLOG_MESSAGES; return; }
  echo "Some drive commands failed ($RUN_RECORD lists them all):"
  while [ $k -lt $FAILED_RUNS_SHOWN ] &&
    field $RECORD_FIELDS failed_commands.runs.$k.command >/dev/null; do
    failed_command_line failed_commands.runs.$k
    k=$((k + 1))
  done
  if field $RECORD_FIELDS failed_commands.runs.$k.command >/dev/null ||
    [ "$(field $RECORD_FIELDS failed_commands.unlisted)" -gt 0 ]; then
    echo "  and more"
  fi
}

# The outcome of a run stopped by Ctrl+C that left its record: where it stopped.
aborted() {
  local stage
  stage=$(field $RECORD_FIELDS aborted.stage) || { cat $QRXLOG_MESSAGES; return; }
  if [ "$stage" = records ]; then
    echo "Stopped by Ctrl+C at record $(field $RECORD_FIELDS aborted.at_record) of" \
      "$(field $RECORD_FIELDS records.count): read the drive again."
  else
    echo "Stopped by Ctrl+C during the $stage: read the drive again."
  fi
}

# The outcome of a run that the card's bring-up ended: why, what to check, and the configuration
# the program read.
nothing_read() {
  sed 's/^qrxlog: nothing was read: /Nothing was read: /' $QRXLOG_MESSAGES
  cat <<EOF
Check next, then boot again:
  - PCI_CONF.ADR on the stick: VENDOR, DEVICE and BAR_0 must be the card's;
  - the card's seating in its PCI slot;
  - the board's cable to the card.
The configuration as qrxlog read it (qrxlog --check-config):
EOF
  config_lines
}

# The end screen of the run in DIR that ended with STATUS, but for its last row: the view of a
# run whose files are whole, the program's last screen otherwise, and the outcome's lines above
# the last row.
end_screen() {
  local status="$1" dir="$2"
  : >$OUTCOME
  case $status in
    "$QRXLOG_COMPLETE")
      show_view "$dir" && archive_run "$dir" && history_line "$dir" >>$OUTCOME ;;
    "$QRXLOG_READ_WITH_ERRORS")
      show_view "$dir" && archive_run "$dir"
      failed_commands >>$OUTCOME ;;
    "$QRXLOG_NOTHING_READ")
      tput clear
      nothing_read >>$OUTCOME ;;
    "$QRXLOG_ABORTED") aborted >>$OUTCOME ;;
    # A file failure and a refusal: qrxlog's own words.
    *) cat $QRXLOG_MESSAGES >>$OUTCOME ;;
  esac
  show_outcome
}

# The outcome's lines on the rows just above the last one, where they scroll nothing up.
show_outcome() {
  local rows
  [ -s $OUTCOME ] || return
  rows=$(fold -s -w $SCREEN_COLUMNS $OUTCOME | head -n $LAST_ROW)
  tput cup $((LAST_ROW - $(printf '%s\n' "$rows" | wc -l))) 0
  # Whatever the screen had there would show between the words.
  tput ed
  printf '%s\n' "$rows"
}

# The last row after a run that ended with STATUS and left KEPT in defects\RUN: where its files
# are.
where_line() {
  if [ "$2" = nothing ]; then
    echo "No files were written."
  elif [ "$1" -eq $QRXLOG_COMPLETE ] || [ "$1" -eq $QRXLOG_READ_WITH_ERRORS ]; then
    echo "Files on the stick: defects\\$3."
  else
    echo "Incomplete files: defects\\$3."
  fi
}

for module in $(cat $MODULES); do
  modprobe "$module"
done

echo "Looking for the stick $LABEL..."
device=
tenths=0
while [ -z "$device" ] && [ $tenths -lt $STICK_WAIT_TENTHS ]; do
  device=$(findfs "LABEL=$LABEL" 2>/dev/null)
  [ -n "$device" ] || { sleep 0.1; tenths=$((tenths + 1)); }
done
[ -n "$device" ] || finish "No stick labelled $LABEL was found: nothing was run. Press a key."

mkdir -p $STICK
# A FAT file system, as any computer writes it; file names as ASCII, looked up in any case.
mount -t vfat -o rw,flush,codepage=437,iocharset=iso8859-1 "$device" $STICK ||
  finish "The stick $LABEL cannot be mounted: nothing was run. Press a key."
# mount falls back to read-only on a write-protected stick.
if grep -q "^$device $STICK vfat ro," /proc/mounts; then
  umount $STICK
  finish "The stick $LABEL is write-protected: nothing was run. Press a key."
fi

(cd $STICK && qrxlog --check-config) >$CHECK_CONFIG 2>&1
if [ $? -eq $QRXLOG_CONFIG_FINDINGS ] && ! go_on_despite_findings; then
  umount $STICK
  finish "Stopped before the run: no files were written. $SWITCH_OFF"
fi

# qrxlog writes into ./defects: the run's own new directory stands there while it runs.
started=$(date +%Y-%m-%d_%H%M%S)
run=$started
suffix=1
while [ -e "$STICK/defects/$run" ]; do
  suffix=$((suffix + 1))
  run=${started}_$suffix
done
if ! mkdir -p "$STICK/defects/$run" || ! mount --bind "$STICK/defects/$run" $STICK/defects; then
  umount $STICK
  finish "No directory for the files can be made on the stick $LABEL. Press a key."
fi

drop_typed_keys
(cd $STICK && TERM=linux LANG=C.UTF-8 setsid -c qrxlog 2>$QRXLOG_MESSAGES)
status=$?
# The console was the program's controlling terminal: its end hung up the files open on it.
exec <$CONSOLE >$CONSOLE 2>&1

if ! umount $STICK/defects; then
  cp $QRXLOG_MESSAGES $OUTCOME
  show_outcome
  sync
  finish "$UNMOUNT_FAILED"
fi
read_fields "$STICK/defects/$run/$RUN_RECORD" >$RECORD_FIELDS
kept=$(kept_by_run "$run")
(cd $STICK && end_screen $status "defects/$run")
last_row "Writing to the stick $LABEL: do not switch the PC off."
sync
umount $STICK || finish "$UNMOUNT_FAILED"
finish "$(where_line $status "$kept" "$run") $SWITCH_OFF"
