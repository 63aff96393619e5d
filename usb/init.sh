#!/bin/sh
# shellcheck shell=busybox
# /init of the qrxlog stick: finds the stick it booted from by its label, runs qrxlog once on the
# first virtual console in the stick's top directory, each run's five files and its record in a new
# directory defects/<date>_<time>, shows the run's summary and zone map and adds the run to the
# database of runs on the stick, says on the last row how the run ended, then unmounts the stick
# and powers off on a key. No prompt, no network.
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
# The console's last row (counted from 0, as tput counts): the line after a run stands there.
readonly LAST_ROW=24
# qrxreport's exit statuses up to this one mean it read the run (0 the files agree, 1 findings).
readonly QRXREPORT_FINDINGS=1
# qrxlog's exit statuses that the last row tells apart.
readonly QRXLOG_COMPLETE=0
readonly QRXLOG_FILE_FAILURE=1
readonly QRXLOG_READ_WITH_ERRORS=9
readonly QRXLOG_NOTHING_READ=10
readonly QRXLOG_ABORTED=130
# qrxlog's record of the run, beside its five files.
readonly RUN_RECORD=qrxlog-run.json
# qrxlog's standard error, kept in memory: its summary line, written after the program's last
# screen, would scroll that screen's top rows away.
readonly QRXLOG_MESSAGES=/tmp/qrxlog-stderr.txt
readonly SCREEN_COLUMNS=80
readonly SCREEN_ROWS=25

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

# Says LINE on the console's last row, waits for a key and powers the PC off.
finish() {
  drop_typed_keys
  tput cup $LAST_ROW 0
  printf '%s' "$1"
  read -r -s -n 1 _
  poweroff -f
}

# The run in DIR (relative to the stick's top directory, the current one): its summary and zone
# map replace the program's last screen, in at most 24 rows above the last line, and it is added
# to the database of runs. Files that cannot be read leave qrxreport's message there instead, and
# the run is not archived.
show_and_archive() {
  tput clear
  qrxreport --tty "$1"
  [ $? -le $QRXREPORT_FINDINGS ] || return
  qrxreport archive $RUNS_DB "$1" >/dev/null 2>&1
  if [ $? -gt $QRXREPORT_FINDINGS ]; then
    tput cup $((LAST_ROW - 1)) 0
    printf '%s' "This run could not be added to $RUNS_DB on the stick."
  fi
}

# What qrxlog said on standard error (its summary line, or why it refused to run), on the rows just
# above the last one, where it scrolls nothing up.
show_messages() {
  local rows
  [ -s $QRXLOG_MESSAGES ] || return
  rows=$(fold -s -w $SCREEN_COLUMNS $QRXLOG_MESSAGES | tail -n $LAST_ROW)
  tput cup $((LAST_ROW - $(printf '%s\n' "$rows" | wc -l))) 0
  # Whatever the program had there would show between the words.
  tput ed
  printf '%s\n' "$rows"
}

# The last row after a run that left its files in defects\RUN: what became of them, by STATUS.
files_line() {
  local where="defects\\$2"
  case $1 in
    "$QRXLOG_COMPLETE") echo "Files on the stick: $where. You may switch the PC off now." ;;
    "$QRXLOG_READ_WITH_ERRORS") echo "Some reads failed, see $where\\$RUN_RECORD. Switch off." ;;
    "$QRXLOG_ABORTED") echo "Stopped by Ctrl+C: $where is incomplete. Switch off now." ;;
    "$QRXLOG_FILE_FAILURE") echo "File error: $where is incomplete. Switch off now." ;;
    *) echo "qrxlog status $1. Files on the stick: $where. Switch off now." ;;
  esac
}

# The last row after a run that wrote nothing, by STATUS: its directory is gone, so none is named.
no_files_line() {
  case $1 in
    # The card's bring-up ended the run: what the operator checks before the next boot.
    "$QRXLOG_NOTHING_READ")
      echo "Nothing was read, no files: check the card and PCI_CONF.ADR. Switch off now." ;;
    "$QRXLOG_ABORTED") echo "Stopped by Ctrl+C before any file was written. Switch off now." ;;
    *) echo "qrxlog status $1: no files were written. Switch off now." ;;
  esac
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

umount_failed=
umount $STICK/defects || umount_failed=1
# A run that wrote nothing (a refusal, or the card's bring-up ended it) leaves no empty directory
# behind and has nothing to show or keep: the program's last screen, which tells why, stays, with
# qrxlog's words below it. A run with files shows its view instead, which its record backs.
if [ -z "$umount_failed" ] && ! rmdir "$STICK/defects/$run" 2>/dev/null; then
  (cd $STICK && show_and_archive "defects/$run")
  line=$(files_line $status "$run")
else
  show_messages
  line=$(no_files_line $status)
fi
sync
if [ -n "$umount_failed" ] || ! umount $STICK; then
  finish "The stick $LABEL could not be unmounted: its files may be incomplete. Switch off."
fi
finish "$line"
