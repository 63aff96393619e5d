#!/bin/sh
# /init of the QEMU PC (tests/pc/run.sh builds the initramfs and reads what this sends back).
# ttyS0 is the operator's terminal (the host's 80x25 tmux pane): qrxlog runs there. ttyS1 is the
# results line back to the host, also the kernel's console: every line of ours on it starts with
# "QRX ", files are sent base64-encoded between "QRX file NAME" and "QRX end". Each run sends
# its standard error, the terminal's settings before and after it (terminal.txt) and every file
# in its defects/. The lines "QRX begin RUN" and "QRX exit RUN" carry the guest's uptime and its
# clock (seconds since 1970) at the start and at the end of the run.
# The two ports are two channels: what the host reads on ttyS1 can overtake what is still on its
# way to the pane on ttyS0. So ttyS0 carries markers of its own, the pane's title set with
# OSC 2, which a terminal keeps and never draws: "qrx-cleared RUN" once the screen is cleared
# before a run, "qrx-drawn RUN" once qrxlog has ended. Everything written to ttyS0 before a
# marker has reached the pane by the time the pane's title is that marker. After each marker
# the guest waits for the host's line on ttyS1 saying that it has seen it (and read the screen),
# so that no later output takes the marker's place before the host has seen it.
# The runs, in order, each in a fresh directory with its own PCI_CONF.ADR from /qrx/conf:
#   probe    ata_probe against the drive on PIIX channel 0 (0x1F0), before anything touches it
#   nocard   the default IDs, absent from QEMU's bus
#   piix     the PIIX IDE function (8086:7010) in the card's place
#   drive    QRX_EN=0000: the whole conversion on the isa-ide drive at the default BAR_0
#   frame    the PIIX function again, with the load skipped and BAR_0 at its channel 1, which holds
#            the same log: the bring-up's command frame, rejected, leaves device 1 selected
#   noports  the drive run as a user without port access
#   nocp866  the drive run again, once the guest has said how many gconv files it holds: none,
#            so no converter for CP866, in this run as in those before
#   hardlink the drive run with defects/defect.txt a second name of another file (other/file):
#            FILE CREATE ERROR, and that file left as it was
#   ctrlcreset   QRX_EN=0000 with BAR_0 at 0x160, where no device answers: the first reset
#                stops at its prompt, and Ctrl+C is pressed there
#   ctrlcrecords the same on the isa-ide drive at 0x1E0 with a long log, Ctrl+C pressed in the
#                middle of its records
#   readerr  the same on the isa-ide drive at 0x168, whose disk ends before its log does: the reads
#            of the last records fail
#   e1000    the network card's IDs (8086:100E) in the card's place, e1000 bound to it since boot:
#            refused before the PCI set-up and the screen; with the refusals that follow, so that
#            no run that draws comes right after it while its blank screen is read
#   atapiix  the PIIX function in the card's place with BAR_0 at its channel 0, once ata_piix has
#            claimed both channels: refused before the PCI set-up and the screen. Last, since
#            the driver keeps the channels from then on
#   piixfn   the PIIX function in the card's place again, BAR_0 at the free 0x1E8: refused all the
#            same, since ata_piix owns the function; hosttest then runs the host test of a
#            driver's block (tests/host) on this kernel's list
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
dmesg -n 1
exec >/dev/ttyS1 2>&1 </dev/null
# The host's lines are read, not echoed into the results.
stty -echo </dev/ttyS1

say() { echo "QRX $*"; }
# The marker that sets the terminal's title to TEXT, on standard output.
mark() {  # TEXT
  printf '\033]2;%s\033\\' "$1"
}
# Waits for the host's line that it has seen the last marker; bounded, since a host that has
# given up never sends it.
host_seen_seconds=600
wait_for_host() {
  read -r -t $host_seen_seconds reply </dev/ttyS1 || say "no answer from the host"
}
send() {  # NAME FILE
  say "file $1"
  base64 "$2"
  say "end"
}

say "boot $(cut -d' ' -f1 /proc/uptime) $(date '+%Y-%m-%d %H:%M:%S') $(uname -r)"
# The network card's driver, bound to it from here on, as on a PC that is on a network.
modprobe e1000
say "modprobe e1000 $?"
for f in /sys/bus/pci/devices/*; do
  driver=$(readlink "$f/driver")
  say "pci ${f##*/} $(cat "$f/vendor"):$(cat "$f/device") ${driver##*/}"
done

# The user without port access of the noports run.
echo 'root:x:0:0:root:/root:/bin/sh' >/etc/passwd
echo 'operator:x:1000:1000:operator:/tmp:/bin/sh' >>/etc/passwd
echo 'root:x:0:' >/etc/group
echo 'operator:x:1000:' >>/etc/group

say "begin probe"
/bin/ata_probe 1F0 >/tmp/probe.txt 2>/tmp/probe.err
say "exit probe $?"
send probe.txt /tmp/probe.txt
send probe.err /tmp/probe.err

for run in nocard piix drive frame noports nocp866 hardlink ctrlcreset ctrlcrecords readerr \
  e1000 atapiix piixfn; do
  dir=/run/qrx/$run
  mkdir -p "$dir/defects"
  chmod -R 777 "$dir"
  case $run in
    drive | noports | nocp866 | hardlink) cp /qrx/conf/drive.ADR "$dir/PCI_CONF.ADR" ;;
    *) cp "/qrx/conf/$run.ADR" "$dir/PCI_CONF.ADR" ;;
  esac
  [ "$run" = nocp866 ] && say "gconv files $(find / -xdev -name '*gconv*' | wc -l)"
  if [ "$run" = hardlink ]; then
    mkdir -p "$dir/other"
    echo "another file, not qrxlog's" >"$dir/other/file"
    ln "$dir/other/file" "$dir/defects/defect.txt"
  fi
  if [ "$run" = atapiix ]; then
    modprobe ata_piix
    say "modprobe ata_piix $?"
  fi
  # A serial tty forgets its window size when the last file on it is closed, and the end of a
  # session (each run is one) hangs it up: open it afresh for each run and hold it open.
  exec 3<>/dev/ttyS0
  stty rows 25 cols 80 <&3
  before=$(stty -g <&3)
  printf '\033[H\033[2J' >&3
  mark "qrx-cleared $run" >&3
  # The console belongs to whoever works at it, the user without port access too.
  chmod 666 /dev/ttyS0
  say "begin $run $(cut -d' ' -f1 /proc/uptime) $(date +%s)"
  wait_for_host
  command="cd $dir && TERM=linux LANG=C.UTF-8 exec setsid -c /bin/qrxlog </dev/ttyS0 >/dev/ttyS0 2>$dir/stderr.txt"
  if [ "$run" = noports ]; then
    su -s /bin/sh -c "$command" operator
  else
    sh -c "$command"
  fi
  say "exit $run $? $(cut -d' ' -f1 /proc/uptime) $(date +%s)"
  mark "qrx-drawn $run" >/dev/ttyS0
  # The session's end hung up descriptor 3: the settings qrxlog left are read on a fresh one.
  { echo "before $before"; echo "after $(stty -g </dev/ttyS0)"; stty -a </dev/ttyS0; } \
    >"$dir/terminal.txt"
  exec 3>&-
  send stderr.txt "$dir/stderr.txt"
  send terminal.txt "$dir/terminal.txt"
  for f in "$dir"/defects/*; do [ -f "$f" ] && send "${f##*/}" "$f"; done
  [ "$run" = hardlink ] && send other-file "$dir/other/file"
  say "done $run"
  wait_for_host
done
say "begin hosttest"
send ioports.txt /proc/ioports
cd /tmp && /bin/host_qrxlog_start_tests \
  --gtest_filter=QrxlogStart.AConfiguredBlockThatADriverOwnsIsRefusedBeforeTheScreen \
  >/tmp/hosttest.txt 2>&1
say "exit hosttest $?"
send hosttest.txt /tmp/hosttest.txt
say "done hosttest"
say "poweroff"
poweroff -f
