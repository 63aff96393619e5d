#!/usr/bin/env python3
"""Boots the USB stick image in QEMU as a technician would, once on BIOS (SeaBIOS) and once on UEFI
(OVMF), and checks what the stick does: each end screen at its rows, and after every boot the
run directories and the database of runs on the stick.

The PC: a USB stick (qemu-xhci + usb-storage) holding the image, and an IDE channel where the card's
task file would be (isa-ide at 0x1E8/0x3EE) with a drive holding a log image. Per firmware:
  1. PCI_CONF.ADR on the stick reaches that drive directly (QRX_EN=0000). The first boot runs to
     the end: its final screen, the run's summary and zone map as qrxreport --tty draws them for
     the same files, the history line of a drive's first run above the last row, which says
     where the files are; read back with mtools after the power-off, the five files byte for byte
     against a qrxsim run on the same drive image, model, serial, date and time, the run record
     beside them saying the run is complete, and the stick's database of runs holding that run
     once, as qrxreport archives it. The screen's 80 x 25 cells fill the screen dump: VGA text
     mode on SeaBIOS, OVMF's 1280 x 800 framebuffer with the stick's 16 x 32 font.
  2. The stick's own PCI_CONF.ADR, the defaults, which name no card of this PC. The second boot
     shows the Time out prompt; Escape ends the run, and the end screen says why nothing was read
     (qrxlog's summary line), what to check and the configuration as qrxlog --check-config read
     it; the run leaves no directory, the first run's files are still there and the database
     holds the first run alone, unchanged.
On SeaBIOS (the stick's side of a boot is the same on both firmwares), with the drive again:
  3. A log holding the first one's records but its last few, and new defects in two zones: the
     history line counts the new and gone defects since the first run and names the zones that
     grew, as qrxreport compare tells them for the two runs' files; the database holds both runs.
  4. A log that claims more records than the drive has sectors: the reads past the end fail
     (Escape answers the prompts QEMU's drive brings up there); the view, the failed reads above
     the last row, the files as qrxsim's, the record telling the failed reads, the run archived.
  5. The same log, Ctrl+C at the first of those prompts: the record at which it stopped above the
     last row, the incomplete files and the record kept, the database unchanged.
  6. A PCI_CONF.ADR that qrxlog --check-config warns about, with BAR_0 where no device answers:
     the stick shows the warning and asks; Escape stops before the run, leaving nothing.
  7. The same, Enter: the run waits at its first drive reset, Ctrl+C stops it there: the stage it
     stopped in, from its record, above the last row; the directory with nothing but that record
     is removed, the database unchanged.
  8. A boot with the stick write-protected says so, runs nothing and changes nothing.
  9. A drive run with a file that is not a database in the database's place: the view, a note
     above the last line that the run was not added, the file unchanged.
Before the boots, the stick's initramfs is checked for its drivers, its JSON reader for what it
makes of a table of documents, and its top directory for the technician's guide. The screen is read from QEMU's screen dump by the console
font's glyphs; keys go in through the monitor's sendkey, as key presses on the PC's keyboard.

    boot_test.py --image IMG --qrxsim QRXSIM --qrxreport QRXREPORT --log-image LOG --records N
                 --work DIR [--firmware NAME]...
"""

import argparse
import calendar
import gzip
import json
import os
import re
import shutil
import socket
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import console_screen  # noqa: E402

# The fonts the stick draws the console with: VGA's in BIOS text mode, and the one whose 80 x 25
# cells fill OVMF's 1280 x 800 framebuffer.
FONTS = {
    "seabios": "/usr/share/consolefonts/CyrSlav-VGA16.psf.gz",
    "ovmf": "/usr/share/consolefonts/CyrSlav-Terminus32x16.psf.gz",
}
OVMF_CODE = "/usr/share/OVMF/OVMF_CODE_4M.fd"
OVMF_VARS = "/usr/share/OVMF/OVMF_VARS_4M.fd"

# The FAT partition starts 1 MiB into the image.
FAT = "@@1M"
DRIVE_MODEL = "QRX BENCH DRIVE"
DRIVE_SERIAL = "QRXUSB0001"
# PCI_CONF.ADR's keys as (key, written, what the program reads it as). The stick's defaults, and
# the same with QRX_EN=0000: the program goes straight to the drive at BAR_0, without the card.
# qrxsim runs the same drive behind its simulated card on the stick's own configuration: the
# files depend on the drive alone.
SHIPPED_KEYS = [("QRX_EN", "0001", 0x0001), ("VENDOR", "8086", 0x8086), ("DEVICE", "0003", 0x0003),
                ("BAR_0", "01E8", 0x01E8), ("OFFSET", "0206", 0x0206), ("PCB_NUM", "0003", 0x0003),
                ("PCB_REV", "0004", 0x0004), ("PCB_ADR", "0200", 0x0200)]
DRIVE_KEYS = [("QRX_EN", "0000", 0x0000)] + SHIPPED_KEYS[1:]
# DEVICE in lower case, read as 0x002A (harmless with the card off), and BAR_0 at 0x160, where no
# device answers.
WARNED_KEYS = DRIVE_KEYS[:2] + [("DEVICE", "000a", 0x002A), ("BAR_0", "0160", 0x0160)] + DRIVE_KEYS[4:]
WARNING = ("DEVICE=000a: only 0-9 and upper-case A-F are hexadecimal digits here; the program reads"
           " 'a' as 42, so DEVICE is 0x002A")
FILES = ["defect.bin", "defect.dft", "defect.txt", "sorted.bin", "sorted.txt"]
# qrxlog's record of the run, beside the five files in the run's directory.
RUN_RECORD = "qrxlog-run.json"
RUN_FILES = sorted(FILES + [RUN_RECORD])
# What a run stopped in the middle of its records leaves.
ABORTED_FILES = sorted(["defect.bin", "defect.txt", RUN_RECORD])
DEFECT_BIN_HEADER, DEFECT_BIN_RECORD = 16, 8
# qrxlog's exit statuses, as the runs here end.
EXIT_COMPLETE, EXIT_READ_WITH_ERRORS, EXIT_NOTHING_READ, EXIT_ABORTED = 0, 9, 10, 130
TIME_OUT = (36, 17, "Time out")
CYRILLIC_PROMPT = (36, 19, "ТЕСТ ABORT   ВЫХОД - <ESC>")
PROMPT_LATIN_PART = (40, 19, " ABORT   ")
# The prompt's last cells: the program draws the screen from the top, the prompt last, so with
# these shown the screen is drawn whole.
PROMPT_END = (54, 19, " - <ESC>")
# The stick's last row after a run: where the files are, said once the stick is unmounted;
# {run} names the run's directory.
SWITCH_OFF = "You may switch the PC off now."
FILES_LINE = "Files on the stick: defects\\{run}. " + SWITCH_OFF
INCOMPLETE_LINE = "Incomplete files: defects\\{run}. " + SWITCH_OFF
NO_FILES_LINE = "No files were written. " + SWITCH_OFF
STOPPED_LINE = "Stopped before the run: no files were written. " + SWITCH_OFF
END_LINES = [FILES_LINE, INCOMPLETE_LINE, NO_FILES_LINE, STOPPED_LINE]
# The end screens' lines above the last row.
FIRST_RUN_LINE = "History: first run of this drive on this stick."
HISTORY_LINE = ("History: {new} new defects since the run of {at} ({gone} gone); the 1 GB zones that"
                " grew: {zones}.")
FAILED_HEAD = f"Some drive commands failed ({RUN_RECORD} lists them all):"
FAILED_READS = "  LBA {lba}-{last_lba}: records {first}-{last} repeat the one before; {condition}"
ABORTED_AT_RECORD = "Stopped by Ctrl+C at record {at} of {count}: read the drive again."
ABORTED_IN_RESET = "Stopped by Ctrl+C during the drive reset: read the drive again."
NOTHING_READ = ("qrxlog: nothing was read: ", "Nothing was read: ")
CHECK_NEXT = [
    "Check next, then boot again:",
    "  - PCI_CONF.ADR on the stick: VENDOR, DEVICE and BAR_0 must be the card's;",
    "  - the card's seating in its PCI slot;",
    "  - the board's cable to the card.",
    "The configuration as qrxlog read it (qrxlog --check-config):",
]
# qrxlog --check-config's lines on the stick, its free PCI functions and port blocks left out.
CONFIG_SOURCE = "PCI_CONF.ADR: PCI_CONF.ADR (/mnt/stick/PCI_CONF.ADR)"
CONFIG_TABLE_HEAD = "Key      Written       Used"
KEY_COLUMNS = (9, 14)
CONFIG_VALUES_USED = "The file's values are used."
WARNINGS_HEAD = "qrxlog --check-config finds something to look at in PCI_CONF.ADR on the stick:"
GO_ON_QUESTION = "Enter: run qrxlog all the same.   Escape: stop, run nothing."
# The summary line that qrxsim writes on standard error, begun as qrxlog begins it on the stick.
SIM_SUMMARY_START, STICK_SUMMARY_START = "qrxsim: ", "qrxlog: "
WRITE_PROTECTED_LINE = "The stick QRXLOG is write-protected: nothing was run. Press a key."
# The stick's side of the boot is the same on both firmwares: one of them is enough for the boots
# that test only that side.
STICK_SIDE_FIRMWARE = "seabios"
ATA_DRIVERS = "/drivers/ata/"
STICK_DRIVERS = ["xhci-pci.ko", "ehci-pci.ko", "usb-storage.ko", "sd_mod.ko", "vfat.ko", "nls_cp437.ko"]
# The technician's guide, which the stick carries in its top directory as a DOS text file.
GUIDE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "guide.md")
STICK_GUIDE = "GUIDE.TXT"
# The stick's JSON reader in its initramfs, run here by busybox's awk as the stick runs it.
JSON_READER = "usr/lib/qrxlog/json-fields.awk"
# qrxreport's statuses that mean it read a run: the files agree, findings, a partial run.
QRXREPORT_READ = (0, 1, 3)
# Every run on the stick in qrxreport's archive, and what SQLite leaves beside it while it writes.
RUNS_DB = "qrxlog-runs.db"
RUNS_DB_JOURNAL = RUNS_DB + "-journal"
# The view stands above the stick's line, which has the last row to itself.
VIEW_ROWS = 24
COLUMNS, ROWS = 80, 25
NOT_ARCHIVED_LINE = f"This run could not be added to {RUNS_DB} on the stick."
NOT_A_DATABASE = b"A note, not a database: the runs are in defects.\r\n" * 100
# The view's first rows: its directory, the drive, the run's counts (after the fixed-width date
# and time), and the files' verdict.
VIEW_DRIVE = (1, 2, f'Drive "{DRIVE_MODEL}')
VIEW_RECORDS_COLUMN = 26
VIEW_AGREE = (1, 4, "Files: all five agree.")
# The log images: LBA 1 the header, whose first word (little-endian) is the record count plus 2,
# record i in LBA i + 2, its LBA in sector bytes 0 to 5 (bits 31-0, then 47-32, each most
# significant byte first), byte 7 its step.
SECTOR = 512
HEADER_OFFSET = SECTOR
HEADER_COUNT_EXTRA = 2
FIRST_RECORD_LBA = 2
LBA_SHIFTS = (24, 16, 8, 0, 40, 32)
STEP_BYTE = 7
# The failed-read boot's log claims this many records more than its drive holds: their reads run
# past the drive's last sector and fail.
PAST_END_RECORDS = 2
# The history boot's log: the first log without its last few records, and new defects in two
# 1 GB zones (2^21 sectors), in order of growth.
DROPPED_RECORDS = 4
GROWN_ZONES = [(24, 12), (3, 1)]
SECTORS_PER_ZONE = 1 << 21
NEW_DEFECT_STRIDE = 4099
NEW_DEFECT_STEP = 3
# QEMU's drive ends a read past its end without seek complete: the program asks for Escape after
# the command and again after its transfer.
DRIVE_PROMPT = (41, 14, "For continue press - <ESC>")
# Nothing answers at the warned configuration's BAR_0: its first drive reset asks for Escape.
DRIVE_BUSY = (34, 12, "              Drive Buisy            ")
RUN_NAME = re.compile(r"^(\d{4})-(\d\d)-(\d\d)_(\d\d)(\d\d)(\d\d)$")

# Bounds under TCG on a slow CI machine: firmware, GRUB, kernel, USB and the run itself.
BOOT_SECONDS = 300
POWER_OFF_SECONDS = 60
POLL_SECONDS = 0.5
# The stamps of a run's directory and of its sorted.txt count whole seconds.
STAMP_SECONDS = 1


class Failure(Exception):
    pass


class Pc:
    """One QEMU PC booting the stick, driven through QMP."""

    def __init__(self, work, name, firmware, stick, log_image, font, write_protected=False):
        self.work, self.name, self.font = work, name, font
        qmp_path = os.path.join(work, f"{name}.qmp")
        if os.path.exists(qmp_path):
            os.unlink(qmp_path)
        command = [
            "qemu-system-x86_64", "-accel", "tcg", "-machine", "pc", "-m", "512M", "-smp", "1",
            "-nodefaults", "-no-user-config", "-display", "none", "-vga", "std",
            "-qmp", f"unix:{qmp_path},server=on,wait=off",
            "-device", "qemu-xhci,id=xhci",
            "-drive", f"file={stick},format=raw,if=none,id=stick,readonly={'on' if write_protected else 'off'}",
            "-device", "usb-storage,bus=xhci.0,drive=stick,bootindex=1",
            "-device", "isa-ide,id=isaide,iobase=0x1e8,iobase2=0x3ee,irq=11",
            "-drive", f"file={log_image},format=raw,if=none,id=log,snapshot=on",
            "-device", f"ide-hd,drive=log,bus=isaide.0,unit=0,model={DRIVE_MODEL},serial={DRIVE_SERIAL}",
        ]
        if firmware == "ovmf":
            variables = os.path.join(work, f"{name}.vars.fd")
            shutil.copy(OVMF_VARS, variables)
            command += [
                "-drive", f"if=pflash,format=raw,readonly=on,file={OVMF_CODE}",
                "-drive", f"if=pflash,format=raw,file={variables}",
            ]
        self.started = time.monotonic()
        self.log = open(os.path.join(work, f"{name}.qemu.log"), "wb")
        self.process = subprocess.Popen(command, stdout=self.log, stderr=subprocess.STDOUT)
        self.qmp = self._connect(qmp_path)
        self.screens = 0

    def _connect(self, path):
        deadline = time.monotonic() + 30
        while True:
            try:
                sock = socket.socket(socket.AF_UNIX)
                sock.connect(path)
                break
            except OSError:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise Failure(f"{self.name}: QEMU's monitor did not open")
                time.sleep(0.1)
        stream = sock.makefile("rw")
        json.loads(stream.readline())  # the greeting
        self.stream = stream
        self._command("qmp_capabilities")
        return sock

    def _command(self, name, **arguments):
        self.stream.write(json.dumps({"execute": name, "arguments": arguments}) + "\n")
        self.stream.flush()
        while True:
            reply = json.loads(self.stream.readline())
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                raise Failure(f"{self.name}: QMP {name}: {reply['error']}")

    def monitor(self, line):
        return self._command("human-monitor-command", **{"command-line": line})

    def screen(self):
        """The screen now, or None while the dump holds no 80 x 25 cells of the font."""
        self.screens += 1
        path = os.path.join(self.work, f"{self.name}.screen{self.screens}.ppm")
        self.monitor(f"screendump {path}")
        try:
            return console_screen.Screen(path, self.font)
        except console_screen.NoScreen:
            os.unlink(path)
            return None

    def wait_for(self, what, test, seconds):
        """The first screen that passes test, polled; Failure with the last screen after seconds."""
        deadline = time.monotonic() + seconds
        while True:
            if self.process.poll() is not None:
                raise Failure(f"{self.name}: the PC went off while waiting for {what}")
            screen = self.screen()
            if screen and test(screen):
                return screen
            if time.monotonic() > deadline:
                shown = screen.text() if screen else "no console of the font's cells"
                raise Failure(f"{self.name}: no {what} after {seconds} s; the screen:\n{shown}")
            if screen:
                os.unlink(screen.path)
            time.sleep(POLL_SECONDS)

    def key(self, name):
        self.monitor(f"sendkey {name}")

    def wait_off(self):
        """Waits for QEMU to end on the guest's power-off."""
        try:
            status = self.process.wait(POWER_OFF_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure(f"{self.name}: the PC did not power off within {POWER_OFF_SECONDS} s")
        self.log.close()
        if status != 0:
            raise Failure(f"{self.name}: QEMU ended with status {status}")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def mtools(*args):
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    return subprocess.run(args, env=env, check=True, capture_output=True, text=True).stdout


def config_text(keys):
    """A PCI_CONF.ADR holding KEYS ((key, written, read as) in order), as an editor on DOS writes it."""
    return "[VEK_50]\r\n" + "".join(f"{key}={written}\r\n" for key, written, _ in keys)


def write_config(work, name, keys):
    path = os.path.join(work, name)
    with open(path, "w", newline="") as f:
        f.write(config_text(keys))
    return path


def put_config(stick, path):
    mtools("mcopy", "-o", "-i", stick + FAT, path, "::PCI_CONF.ADR")


def check_config_lines(keys, warnings):
    """What the stick shows of qrxlog --check-config for its PCI_CONF.ADR holding KEYS: the file,
    the keys as written and as used, WARNINGS, the result; in this PC no driver owns a function
    with the card's IDs and every port block is free."""
    lines = [CONFIG_SOURCE, CONFIG_TABLE_HEAD]
    lines += [f"{key:<{KEY_COLUMNS[0]}}{written:<{KEY_COLUMNS[1]}}0x{used:04X}"
              for key, written, used in keys]
    lines.append(CONFIG_VALUES_USED)
    lines += (["Warnings:"] + [f"  {w}" for w in warnings]) if warnings else ["Warnings: none"]
    findings = len(warnings)
    lines.append("Result: clean" if not findings else
                 f"Result: {findings} finding{'' if findings == 1 else 's'}")
    return lines


def fold(line, width=COLUMNS):
    """LINE in rows as fold -s breaks it: after the last blank that leaves a row of at most WIDTH
    columns, at WIDTH where there is none."""
    rows = []
    while len(line) > width:
        cut = line.rfind(" ", 0, width) + 1 or width
        rows.append(line[:cut])
        line = line[cut:]
    return rows + [line]


def end_rows(outcome, last):
    """Placements of an end screen's OUTCOME lines, folded, just above the LAST row, and of that row."""
    said = [row for line in outcome for row in fold(line)]
    return console_screen.whole_screen(said + [last], ROWS - len(said))


def end_screen(top, outcome, last):
    """Placements of a whole end screen: TOP's lines from the first row, and end_rows over what of
    TOP reaches there."""
    rows = end_rows(outcome, last)
    kept = top[:ROWS - len(rows)]
    return console_screen.whole_screen(kept + [""] * (ROWS - len(rows) - len(kept))) + rows


def run_directories(stick):
    listing = mtools("mdir", "-b", "-i", stick + FAT, "::defects")
    names = [line.rstrip("/").split("/")[-1] for line in listing.split()]
    return sorted(n for n in names if n not in (".", ".."))


def new_runs(firmware, stick, before, count, what):
    """The run directories on the stick that are not in BEFORE, which must be COUNT, all of BEFORE
    still there."""
    runs = run_directories(stick)
    new = [r for r in runs if r not in before]
    expect(len(new) == count and len(runs) == len(before) + count,
           f"{firmware}: after {what} defects/ holds {runs}, not {count} more than {before}")
    return new


def fetch_run(stick, run, into):
    """The files of defects/RUN on the stick, copied into a new directory INTO: their names."""
    os.makedirs(into)
    listing = mtools("mdir", "-b", "-i", stick + FAT, f"::defects/{run}")
    names = sorted(line.split("/")[-1] for line in listing.split())
    names = [n for n in names if n not in (".", "..", "")]
    for name in names:
        mtools("mcopy", "-i", stick + FAT, f"::defects/{run}/{name}", os.path.join(into, name))
    return names


def fetch_runs_db(stick, into):
    """The stick's database of runs, copied to INTO: its runs and their defects, as rows."""
    top = mtools("mdir", "-b", "-i", stick + FAT, "::").split()
    expect("::/" + RUNS_DB in top, f"no {RUNS_DB} on the stick: {top}")
    expect("::/" + RUNS_DB_JOURNAL not in top, f"SQLite's journal was left on the stick: {top}")
    mtools("mcopy", "-o", "-i", stick + FAT, "::" + RUNS_DB, into)
    return runs_db_rows(into)


def expect_runs_db(firmware, stick, work, name, expected, what):
    """The stick's database of runs, holding the rows EXPECTED after the boot NAME: its rows."""
    stored = fetch_runs_db(stick, os.path.join(work, f"runs-after-{name}.db"))
    expect(stored == expected, f"{firmware}: after {what} {RUNS_DB} holds {stored[0]}, not {expected[0]}")
    return stored


def runs_db_rows(path):
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    try:
        check = db.execute("PRAGMA integrity_check").fetchall()
        expect(check == [("ok",)], f"{path}: integrity_check says {check}")
        runs = db.execute(
            "SELECT d.model, d.serial, r.digest, r.run_at, r.records, r.sorted_keys, r.agree, r.source,"
            " r.distinct_defects, r.new_defects FROM runs r JOIN drives d ON d.id = r.drive_id"
            " ORDER BY r.id").fetchall()
        defects = db.execute("SELECT run_id, lba FROM defects ORDER BY run_id, lba").fetchall()
        return runs, defects
    finally:
        db.close()


def qrxreport_read(qrxreport, work, *args):
    """qrxreport run on this machine, which must have read the run as the stick's init requires
    (the files agree, findings, or a partial run); its standard output."""
    done = subprocess.run([qrxreport, *args], cwd=work, capture_output=True, text=True)
    if done.returncode not in QRXREPORT_READ:
        raise Failure(f"qrxreport {' '.join(args)} ended with {done.returncode}: {done.stderr}")
    return done.stdout


def host_view(qrxreport, work, run, files):
    """qrxreport --tty's lines for the run's FILES, named defects/RUN as on the stick (plain: not
    on a terminal)."""
    shutil.copytree(files, os.path.join(work, "defects", run))
    shown = qrxreport_read(qrxreport, work, "--tty", f"defects/{run}")
    return shown.rstrip("\n").split("\n")


def host_archive(qrxreport, work, run):
    """The run of host_view archived by qrxreport on this machine, after those archived there
    before: the rows the stick must hold."""
    qrxreport_read(qrxreport, work, "archive", RUNS_DB, f"defects/{run}")
    return runs_db_rows(os.path.join(work, RUNS_DB))


def host_compare(qrxreport, work, old, new):
    """qrxreport compare --json of the runs of host_view OLD and NEW."""
    ended = subprocess.run([qrxreport, "compare", f"defects/{old}", f"defects/{new}", "--json"],
                           cwd=work, capture_output=True, text=True)
    return json.loads(ended.stdout)


def qrxsim_run(qrxsim, work, config, keys, options, status=EXIT_COMPLETE):
    """A qrxsim run in WORK, a fresh directory holding CONFIG, that must end with STATUS: its final
    screen lines, and its summary line as qrxlog words it."""
    os.makedirs(os.path.join(work, "defects"))
    shutil.copy(config, os.path.join(work, "PCI_CONF.ADR"))
    ended = subprocess.run(
        [qrxsim, "--headless", "--keys", keys, "--screen", "screen.txt", *options],
        cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    expect(ended.returncode == status,
           f"qrxsim {' '.join(options)} ended with {ended.returncode}, not {status}: {ended.stderr}")
    with open(os.path.join(work, "screen.txt"), encoding="utf-8") as f:
        screen = f.read().split("\n")[:25]
    summary = ended.stderr.split("\n")[0]
    expect(summary.startswith(SIM_SUMMARY_START), f"qrxsim's summary line: {summary!r}")
    return screen, STICK_SUMMARY_START + summary[len(SIM_SUMMARY_START):]


def stamp_of(sorted_txt):
    """The date and time sorted.txt says the run was made at, as qrxsim's --date and --time."""
    text = open(sorted_txt, "rb").read().decode("ascii")
    d = re.search(r"File Creation Date: (\d+)\.(\d+)\.(\d{4})\r\n", text)
    t = re.search(r"File Creation Time: +(\d+):(\d\d):(\d\d)\r\n", text)
    if not d or not t:
        raise Failure(f"{sorted_txt}: no creation date and time")
    day, month, year = (int(x) for x in d.groups())
    hour, minute, second = (int(x) for x in t.groups())
    return (year, month, day, hour, minute, second)


def seconds_of(stamp):
    return calendar.timegm(stamp + (0, 0, 0))


def expect(condition, message):
    if not condition:
        raise Failure(message)


def screen_matches(screen, placements, what):
    wrong = screen.differences(placements)
    expect(not wrong, f"{what}: cells that differ (column, row, expected, shown): {wrong[:10]}\n"
           f"the screen:\n{screen.text()}")


def initramfs_file(initrd, pattern):
    """The contents of the files in the gzip'd cpio archive INITRD whose names match PATTERN."""
    return subprocess.run(["cpio", "-i", "--to-stdout", "--quiet", pattern],
                          input=gzip.decompress(open(initrd, "rb").read()), check=True,
                          capture_output=True).stdout.decode()


def stick_initramfs(args, work):
    """The stick's initramfs, copied into WORK, a new directory."""
    os.makedirs(work)
    initrd = os.path.join(work, "initrd.img")
    mtools("mcopy", "-i", args.image + FAT, "::boot/initrd.img", initrd)
    return initrd


def test_stick_drivers(args, work):
    """The stick's initramfs holds the USB and FAT drivers and no ATA driver, as a module or built in."""
    initrd = stick_initramfs(args, work)
    names = subprocess.run(["cpio", "-t", "--quiet"], input=gzip.decompress(open(initrd, "rb").read()),
                           check=True, capture_output=True).stdout.decode().split()
    modules = [n for n in names if n.endswith(".ko")]
    ata = [m for m in modules if ATA_DRIVERS in m]
    expect(not ata, f"the stick loads ATA drivers: {ata}")
    for needed in STICK_DRIVERS:
        expect(any(m.endswith("/" + needed) for m in modules), f"the stick has no {needed}")
    builtin = initramfs_file(initrd, "*/modules.builtin")
    expect(builtin and ATA_DRIVERS not in builtin, "the kernel has ATA drivers built in")
    label = mtools("mlabel", "-s", "-i", args.image + FAT, "::").strip()
    expect(label.endswith(" QRXLOG"), f"the stick's label: {label!r}")


def test_stick_guide(args, work):
    """The stick's top directory holds the technician's guide: docs/guide.md with DOS line ends."""
    os.makedirs(work)
    copy = os.path.join(work, STICK_GUIDE)
    mtools("mcopy", "-i", args.image + FAT, "::" + STICK_GUIDE, copy)
    with open(GUIDE, "rb") as guide, open(copy, "rb") as stick:
        expect(stick.read() == guide.read().replace(b"\n", b"\r\n"),
               f"{STICK_GUIDE} is not docs/guide.md with DOS line ends")


# JSON documents and the lines the stick's reader makes of them: path, tab, value.
JSON_READER_CASES = [
    ('{"a": 1, "b": "x"}\n', ["a\t1", "b\tx"]),
    ('{"runs": [{"lba": 62, "first": null}, {"lba": 5}], "none": [], "empty": {}, "t": true}\n',
     ["runs.0.lba\t62", "runs.0.first\tnull", "runs.1.lba\t5", "t\ttrue"]),
    ('{"deep": [[1, -2.5e3], [], [false]], "after": "y"}\n',
     ["deep.0.0\t1", "deep.0.1\t-2.5e3", "deep.2.0\tfalse", "after\ty"]),
    ('{"text": "a, b: [c] {d}", "quoted": "say \\"hi\\"", "slash": "a\\\\", "two": "a\\\\\\"b"}\n',
     ["text\ta, b: [c] {d}", 'quoted\tsay "hi"', "slash\ta\\", 'two\ta\\"b']),
    ('{"u": "\\u0041\\u00e9\\t.\\n", "serial": "QRXUSB0001          "}\n',
     ["u\tA? . ", "serial\tQRXUSB0001          "]),
    ('{\n  "drives": [\n    {"model": "M", "runs": [\n      {"run": 1},\n      {"run": 2}\n    ]}\n  ]\n}\n',
     ["drives.0.model\tM", "drives.0.runs.0.run\t1", "drives.0.runs.1.run\t2"]),
]


def flattened(value, path=""):
    """The reader's lines for a parsed document of ASCII text, its numbers kept as written."""
    if isinstance(value, (dict, list)):
        items = value.items() if isinstance(value, dict) else enumerate(value)
        for key, item in items:
            yield from flattened(item, f"{path}.{key}" if path else str(key))
    elif value is None or isinstance(value, bool):
        yield f"{path}\t{json.dumps(value)}"
    else:
        yield f"{path}\t{value}"


def docs_example_record():
    """The record of the run record's format document, as JSON text."""
    with open(os.path.join(os.path.dirname(__file__), "..", "..", "docs", "qrxlog-run.md"),
              encoding="utf-8") as f:
        return re.search(r"```json\n(.*?)```", f.read(), re.S).group(1)


def test_json_reader(args, work):
    """The stick's JSON reader, run by busybox's awk: the lines of each case, and a whole run
    record line for line as Python reads it."""
    initrd = stick_initramfs(args, work)
    reader = os.path.join(work, "json-fields.awk")
    with open(reader, "w") as f:
        f.write(initramfs_file(initrd, JSON_READER))
    record = docs_example_record()
    parsed = json.loads(record, parse_int=str, parse_float=str)
    cases = JSON_READER_CASES + [(record, list(flattened(parsed)))]
    for document, lines in cases:
        got = subprocess.run(["busybox", "awk", "-f", reader], input=document, check=True,
                             capture_output=True, text=True).stdout.split("\n")[:-1]
        expect(got == lines, f"the JSON reader made {got} of {document!r}, not {lines}")


def end_of_run(pc, seconds, prompt=None):
    """Waits for one of the stick's lines after a run, pressing Escape whenever PROMPT (column, row,
    text) shows on the way; then a key powers the PC off: the screen of that line, which the caller
    holds against the line the run must end with."""
    starts = [line.split("{run}")[0] for line in END_LINES]

    def ended(screen):
        # The stick writes the line at once, but a dump can catch it half-drawn: its end too.
        last = screen.text().split("\n")[ROWS - 1]
        if any(last.startswith(start) for start in starts) and SWITCH_OFF in last:
            return True
        if prompt and screen.shows(*prompt):
            # The program reads keys at its prompts only: an Escape pressed again while an
            # answered prompt still shows answers the next one.
            pc.key("esc")
        return False

    final = pc.wait_for("end-of-run line", ended, seconds)
    pc.key("ret")
    pc.wait_off()
    return final


def ctrl_c_at(pc, what, *prompt):
    """Ctrl+C, once, when the program's PROMPT shows (each of its (column, row, text)); then the
    end of the run."""
    pc.wait_for(what, lambda s: all(s.shows(*text) for text in prompt), BOOT_SECONDS)
    pc.key("ctrl-c")
    return end_of_run(pc, POWER_OFF_SECONDS)


def expect_same_files(dir_a, dir_b, what):
    for name in FILES:
        with open(os.path.join(dir_a, name), "rb") as a, open(os.path.join(dir_b, name), "rb") as b:
            expect(a.read() == b.read(), f"{what}: {name} differs ({dir_a} against {dir_b})")


def boot(work, name, firmware, stick, args, steps, write_protected=False, log_image=None):
    """Boots the stick once and runs steps(pc) on the running PC: what it returns, and the boot's
    time. The drive holds LOG_IMAGE, by default the test's log."""
    pc = Pc(work, name, firmware, stick, log_image or args.log_image, args.fonts[firmware],
            write_protected)
    try:
        result = steps(pc)
    finally:
        pc.kill()
    return result, time.monotonic() - pc.started


def run_record(files):
    """The run record among a run's copied FILES, parsed."""
    with open(os.path.join(files, RUN_RECORD), encoding="utf-8") as f:
        return json.load(f)


def expect_qrxsim_files(firmware, args, work, shipped, run, got, log_image, status, boot_seconds,
                        what):
    """The five files of the stick's run RUN, copied to GOT, against a qrxsim run on the same drive
    image, model, serial, date and time, which ends with STATUS: the files depend on the drive
    alone. The program stamps sorted.txt at its end, the stick names the run's directory just
    before it starts, and both happened while the PC was on, for BOOT_SECONDS by the host's clock
    (the guest's clock is the host's)."""
    named = RUN_NAME.match(run)
    expect(named, f"{firmware}: run directory {run!r} is not named by date and time")
    stamp = stamp_of(os.path.join(got, "sorted.txt"))
    lag = seconds_of(stamp) - seconds_of(tuple(int(x) for x in named.groups()))
    expect(0 <= lag <= boot_seconds + STAMP_SECONDS,
           f"{firmware}: sorted.txt is stamped {stamp}, {lag} s after {run}, in a boot of"
           f" {boot_seconds:.0f} s")
    sim = os.path.join(work, f"qrxsim-{run}")
    qrxsim_run(args.qrxsim, sim, shipped, "esc", [
        "--image", log_image, "--model", DRIVE_MODEL, "--serial", DRIVE_SERIAL,
        "--date", "%04d-%02d-%02d" % stamp[:3], "--time", "%02d:%02d:%02d" % stamp[3:]], status)
    expect_same_files(got, os.path.join(sim, "defects"), f"{firmware}: {what} against qrxsim")


def expect_fills_screen(firmware, screen):
    """The console's 80 x 25 cells cover the whole screen dump: VGA text mode's 9 x 16 cells, or
    on a framebuffer the font's, which is as tall as the dump's height over 25 rows."""
    cells = (COLUMNS * screen.cell_width, ROWS * screen.font.height)
    expect((screen.width, screen.height) == cells,
           f"{firmware}: the screen dump is {screen.width} x {screen.height}; 80 x 25 cells of"
           f" {screen.cell_width} x {screen.font.height} cover {cells[0]} x {cells[1]} of it")


def drive_run(firmware, args, work, stick, shipped, times):
    """The first boot: a run on the drive to its end, the drive's first on the stick. Returns its
    directory's name, its copied files and the database's rows."""
    put_config(stick, write_config(work, "drive.ADR", DRIVE_KEYS))
    final, times["boot 1 (drive run)"] = boot(work, "boot1", firmware, stick, args,
                                              lambda pc: end_of_run(pc, BOOT_SECONDS))
    run, = new_runs(firmware, stick, [], 1, "the first boot")
    got = os.path.join(work, "run1")
    names = fetch_run(stick, run, got)
    expect(names == RUN_FILES, f"{firmware}: defects/{run} holds {names}, not {RUN_FILES}")
    expect_qrxsim_files(firmware, args, work, shipped, run, got, args.log_image, EXIT_COMPLETE,
                        times["boot 1 (drive run)"], "the drive run")
    record = run_record(got)
    expect((record["exit_status"], record["records"]["count"]) == (EXIT_COMPLETE, args.records),
           f"{firmware}: the drive run's {RUN_RECORD} says exit status {record['exit_status']},"
           f" {record['records']['count']} records")
    # The run's view replaces the program's last screen, the history line below it and the
    # stick's line on the last row.
    host = os.path.join(work, "host")
    view = host_view(args.qrxreport, host, run, got)
    expect(len(view) <= VIEW_ROWS, f"{firmware}: qrxreport's view has {len(view)} lines")
    screen_matches(final, end_screen(view, [FIRST_RUN_LINE], FILES_LINE.format(run=run)),
                   f"{firmware}: the drive run's final screen")
    # The same rows, told apart from qrxreport: a view of nothing but an error would match itself.
    screen_matches(final, [(1, 1, f"qrxreport: defects/{run}"), VIEW_DRIVE,
                           (VIEW_RECORDS_COLUMN, 3, f"Records {args.records} "), VIEW_AGREE],
                   f"{firmware}: the drive run's summary")
    expect_fills_screen(firmware, final)
    stored = expect_runs_db(firmware, stick, work, "boot1", host_archive(args.qrxreport, host, run),
                            "the first boot (as qrxreport archive here stores the run)")
    model, serial, records = stored[0][0][:2] + stored[0][0][4:5]
    expect((model.strip(), serial.strip(), records) == (DRIVE_MODEL, DRIVE_SERIAL, args.records),
           f"{firmware}: {RUNS_DB} holds the run as {stored[0][0]}")
    return run, got, stored


def no_card_run(firmware, args, work, stick, shipped, first_stored, times):
    """The second boot, on the stick's own configuration, which names no card of this PC: nothing is
    read, the end screen says why, what to check and how the configuration was read, and the run
    leaves no directory on the stick."""
    with open(shipped, newline="") as f:
        expect(f.read() == config_text(SHIPPED_KEYS), f"{firmware}: the stick's PCI_CONF.ADR")
    put_config(stick, shipped)
    before = run_directories(stick)
    sim = os.path.join(work, "qrxsim-nocard")
    sim_screen, summary = qrxsim_run(args.qrxsim, sim, shipped, "esc", ["--cards", "0"],
                                     EXIT_NOTHING_READ)

    def steps(pc):
        # Its Latin parts tell the prompt is there, its last cells that it is drawn whole; the
        # comparisons check the Cyrillic letters.
        drawn = (TIME_OUT, PROMPT_LATIN_PART, PROMPT_END)
        prompt = pc.wait_for("Time out prompt", lambda s: all(s.shows(*part) for part in drawn),
                             BOOT_SECONDS)
        screen_matches(prompt, [TIME_OUT, CYRILLIC_PROMPT], f"{firmware}: the Time out prompt")
        screen_matches(prompt, console_screen.whole_screen(sim_screen), f"{firmware}: the Time out screen")
        pc.key("esc")
        return end_of_run(pc, POWER_OFF_SECONDS)

    final, times["boot 2 (Time out, Escape)"] = boot(work, "boot2", firmware, stick, args, steps)
    expect(summary.startswith(NOTHING_READ[0]), f"{firmware}: qrxsim's summary line {summary!r}")
    why = [NOTHING_READ[1] + summary[len(NOTHING_READ[0]):]]
    screen_matches(final, end_screen([], why + CHECK_NEXT + check_config_lines(SHIPPED_KEYS, []),
                                     NO_FILES_LINE), f"{firmware}: the no-card run's final screen")
    new_runs(firmware, stick, before, 0, "the no-card boot")
    expect_runs_db(firmware, stick, work, "boot2", first_stored, "the no-card boot")


def log_records(path):
    """The log image's header sector and its records' sectors."""
    image = open(path, "rb").read()
    count = int.from_bytes(image[HEADER_OFFSET:HEADER_OFFSET + 2], "little") - HEADER_COUNT_EXTRA
    first = FIRST_RECORD_LBA * SECTOR
    return image[:first], [image[first + i * SECTOR:first + (i + 1) * SECTOR] for i in range(count)]


def write_log(path, head, records, count=None):
    """A log image of the sectors HEAD and RECORDS, its header claiming COUNT records (by default
    as many as it holds)."""
    header = bytearray(head)
    claimed = len(records) if count is None else count
    header[HEADER_OFFSET:HEADER_OFFSET + 2] = (claimed + HEADER_COUNT_EXTRA).to_bytes(2, "little")
    with open(path, "wb") as f:
        f.write(bytes(header) + b"".join(records))
    return path


def record_sector(lba, step):
    sector = bytearray(SECTOR)
    for offset, shift in enumerate(LBA_SHIFTS):
        sector[offset] = lba >> shift & 0xFF
    sector[STEP_BYTE] = step
    return bytes(sector)


def grown_log(args, path):
    """The test's log without its last DROPPED_RECORDS records, with new defects after them: in
    each of GROWN_ZONES as many as it grows by, from the zone's middle on."""
    head, records = log_records(args.log_image)
    added = [record_sector(zone * SECTORS_PER_ZONE + SECTORS_PER_ZONE // 2 + k * NEW_DEFECT_STRIDE,
                           NEW_DEFECT_STEP)
             for zone, growth in GROWN_ZONES for k in range(growth)]
    return write_log(path, head, records[:-DROPPED_RECORDS] + added)


def past_end_log(args, path):
    """The test's log at PATH, its header claiming PAST_END_RECORDS records more than the drive has."""
    head, records = log_records(args.log_image)
    return write_log(path, head, records, len(records) + PAST_END_RECORDS)


def history_run(firmware, args, work, stick, shipped, first, first_stored, times):
    """A drive run on a log grown since the first run's: the history line counts the new and gone
    defects since that run and names the zones that grew, as qrxreport compare tells them; the
    database then holds both runs."""
    put_config(stick, os.path.join(work, "drive.ADR"))
    log = grown_log(args, os.path.abspath(os.path.join(work, "grown-log.img")))
    before = run_directories(stick)
    final, times["boot 3 (history)"] = boot(work, "boot3", firmware, stick, args,
                                            lambda pc: end_of_run(pc, BOOT_SECONDS), log_image=log)
    run, = new_runs(firmware, stick, before, 1, "the history boot")
    got = os.path.join(work, "run-history")
    expect(fetch_run(stick, run, got) == RUN_FILES, f"{firmware}: defects/{run} lacks files")
    expect_qrxsim_files(firmware, args, work, shipped, run, got, log, EXIT_COMPLETE,
                        times["boot 3 (history)"], "the history run")
    host = os.path.join(work, "host")
    view = host_view(args.qrxreport, host, run, got)
    compared = host_compare(args.qrxreport, host, first, run)
    grown = [(z["zone"], z["growth"]) for z in compared["grown_zones"]]
    added = sum(growth for _, growth in GROWN_ZONES)
    expect((len(compared["new_defects"]), grown) == (added, GROWN_ZONES),
           f"{firmware}: qrxreport compare finds {compared['new_defects']} new, zones {grown}")
    history = HISTORY_LINE.format(new=added, at=first_stored[0][0][3],
                                  gone=len(compared["gone_defects"]),
                                  zones=", ".join(f"{zone} (+{growth})" for zone, growth in grown))
    screen_matches(final, end_screen(view, [history], FILES_LINE.format(run=run)),
                   f"{firmware}: the history run's final screen")
    stored = expect_runs_db(firmware, stick, work, "boot3", host_archive(args.qrxreport, host, run),
                            "the history boot (as qrxreport archive here stores the two runs)")
    expect([row[-1] for row in stored[0]] == [None, added],
           f"{firmware}: {RUNS_DB} counts the runs' growth as {[row[-1] for row in stored[0]]}")
    return stored


def failed_read_run(firmware, args, work, stick, shipped, stored_before, times):
    """A drive run whose log is longer than its drive: the reads past the end fail, their records
    repeat the one before, the run is shown and archived as any other, and the lines above the
    last row name the failed reads."""
    put_config(stick, os.path.join(work, "drive.ADR"))
    log = past_end_log(args, os.path.abspath(os.path.join(work, "past-end-log.img")))
    before = run_directories(stick)
    final, times["boot 4 (failed reads)"] = boot(
        work, "boot4", firmware, stick, args, lambda pc: end_of_run(pc, BOOT_SECONDS, DRIVE_PROMPT),
        log_image=log)
    run, = new_runs(firmware, stick, before, 1, "the failed-read boot")
    records = args.records + PAST_END_RECORDS
    got = os.path.join(work, "run-failed-reads")
    names = fetch_run(stick, run, got)
    expect(names == RUN_FILES, f"{firmware}: defects/{run} holds {names}, not {RUN_FILES}")
    expect_qrxsim_files(firmware, args, work, shipped, run, got, log, EXIT_READ_WITH_ERRORS,
                        times["boot 4 (failed reads)"], "the failed-read run")
    record = run_record(got)
    failed = [(r["first_record"], r["last_record"], r["repeats_previous_record"])
              for r in record["failed_commands"]["runs"]]
    expect((record["exit_status"], record["failed_commands"]["total"], failed) ==
           (EXIT_READ_WITH_ERRORS, PAST_END_RECORDS, [(args.records, records - 1, True)]),
           f"{firmware}: the failed-read run's {RUN_RECORD}: exit status {record['exit_status']},"
           f" failed commands {record['failed_commands']}")
    first_lba = args.records + FIRST_RECORD_LBA
    reads = FAILED_READS.format(lba=first_lba, last_lba=first_lba + PAST_END_RECORDS - 1,
                                first=args.records, last=records - 1,
                                condition=record["failed_commands"]["runs"][0]["condition"])
    view = host_view(args.qrxreport, os.path.join(work, "host"), run, got)
    screen_matches(final, end_screen(view, [FAILED_HEAD, reads], FILES_LINE.format(run=run)),
                   f"{firmware}: the failed-read run's final screen")
    screen_matches(final, [(1, 1, f"qrxreport: defects/{run}"), VIEW_DRIVE,
                           (VIEW_RECORDS_COLUMN, 3, f"Records {records} ")],
                   f"{firmware}: the failed-read run's summary")
    stored = fetch_runs_db(stick, os.path.join(work, "runs-after-boot4.db"))
    expect(stored[0][:-1] == stored_before[0] and stored[0][-1][4] == records,
           f"{firmware}: after the failed-read boot {RUNS_DB} holds {stored[0]}, not the runs before"
           f" and one of {records} records")
    return stored


def aborted_run(firmware, args, work, stick, stored_before, times):
    """The failed-read boot's log, Ctrl+C at the first failed read's prompt: the end screen tells
    the record the run stopped at, the incomplete files and the record stay, nothing is archived."""
    log = os.path.abspath(os.path.join(work, "past-end-log.img"))
    before = run_directories(stick)
    final, times["boot 5 (Ctrl+C in the records)"] = boot(
        work, "boot5", firmware, stick, args,
        lambda pc: ctrl_c_at(pc, "failed read's prompt", DRIVE_PROMPT), log_image=log)
    run, = new_runs(firmware, stick, before, 1, "the boot stopped in the records")
    count = args.records + PAST_END_RECORDS
    stopped = ABORTED_AT_RECORD.format(at=args.records, count=count)
    screen_matches(final, end_rows([stopped], INCOMPLETE_LINE.format(run=run)),
                   f"{firmware}: the stopped run's final screen")
    got = os.path.join(work, "run-aborted")
    names = fetch_run(stick, run, got)
    expect(names == ABORTED_FILES, f"{firmware}: defects/{run} holds {names}, not {ABORTED_FILES}")
    record = run_record(got)
    stop = (record["exit_status"], record["aborted"], record["records"]["count"])
    expect(stop == (EXIT_ABORTED, {"stage": "records", "at_record": args.records}, count),
           f"{firmware}: the stopped run's {RUN_RECORD} says {stop}")
    size = os.path.getsize(os.path.join(got, "defect.bin"))
    expect(size == DEFECT_BIN_HEADER + DEFECT_BIN_RECORD * args.records,
           f"{firmware}: the stopped run's defect.bin is {size} bytes")
    expect_runs_db(firmware, stick, work, "boot5", stored_before, "the boot stopped in the records")


def warned_runs(firmware, args, work, stick, stored_before, times):
    """Two boots on a PCI_CONF.ADR that qrxlog --check-config has a warning about: the stick shows
    it and asks. Escape stops before the run; Enter goes on, the first drive reset waits at its
    prompt (nothing answers at that BAR_0), and Ctrl+C stops it there, before any file. Neither
    leaves a directory."""
    put_config(stick, write_config(work, "warned.ADR", WARNED_KEYS))
    warned = [row for line in check_config_lines(WARNED_KEYS, [WARNING]) for row in fold(line)]
    question = end_screen([WARNINGS_HEAD] + warned, [], GO_ON_QUESTION)

    def answer(key, then):
        def steps(pc):
            asked = pc.wait_for("the stick's question", lambda s: s.shows(1, ROWS, GO_ON_QUESTION),
                                BOOT_SECONDS)
            screen_matches(asked, question, f"{firmware}: the configuration's warnings")
            pc.key(key)
            return then(pc)
        return steps

    before = run_directories(stick)
    final, times["boot 6 (warning, Escape)"] = boot(
        work, "boot6", firmware, stick, args, answer("esc", lambda pc: end_of_run(pc, POWER_OFF_SECONDS)))
    screen_matches(final, question[:-1] + end_rows([], STOPPED_LINE),
                   f"{firmware}: the final screen of the boot stopped at the warning")
    new_runs(firmware, stick, before, 0, "the boot stopped at the warning")
    expect_runs_db(firmware, stick, work, "boot6", stored_before, "the boot stopped at the warning")

    final, times["boot 7 (warning, Enter, Ctrl+C)"] = boot(
        work, "boot7", firmware, stick, args,
        answer("ret", lambda pc: ctrl_c_at(pc, "drive reset's prompt", DRIVE_BUSY, DRIVE_PROMPT)))
    screen_matches(final, end_rows([ABORTED_IN_RESET], NO_FILES_LINE),
                   f"{firmware}: the final screen of the run stopped in the drive reset")
    new_runs(firmware, stick, before, 0, "the boot stopped in the drive reset")
    expect_runs_db(firmware, stick, work, "boot7", stored_before, "the boot stopped in the drive reset")


def write_protected_run(firmware, args, work, stick, times):
    """A boot from the stick with its write protection on: it says so and runs nothing."""
    before = mtools("mdir", "-b", "-/", "-i", stick + FAT, "::")

    def steps(pc):
        said = pc.wait_for("write-protection line", lambda s: any(
            s.shows(1, row, WRITE_PROTECTED_LINE) for row in range(1, ROWS + 1)), BOOT_SECONDS)
        pc.key("ret")
        pc.wait_off()
        return said

    _, times["boot 8 (write-protected)"] = boot(work, "boot8", firmware, stick, args, steps,
                                                write_protected=True)
    expect(mtools("mdir", "-b", "-/", "-i", stick + FAT, "::") == before,
           f"{firmware}: the write-protected boot changed the stick")


def not_a_database_run(firmware, args, work, stick, times):
    """A drive run when the database's name holds another file: the run is kept and said to be
    not archived, the file is left as it was."""
    put_config(stick, os.path.join(work, "drive.ADR"))
    junk = os.path.join(work, "not-a-database")
    with open(junk, "wb") as f:
        f.write(NOT_A_DATABASE)
    mtools("mcopy", "-o", "-i", stick + FAT, junk, "::" + RUNS_DB)
    before = run_directories(stick)
    final, times["boot 9 (not a database)"] = boot(work, "boot9", firmware, stick, args,
                                                   lambda pc: end_of_run(pc, BOOT_SECONDS))
    run, = new_runs(firmware, stick, before, 1, "the not-a-database boot")
    screen_matches(final, [(1, 1, f"qrxreport: defects/{run}"), VIEW_DRIVE,
                           (1, VIEW_ROWS, NOT_ARCHIVED_LINE.ljust(COLUMNS)),
                           (1, ROWS, FILES_LINE.format(run=run))],
                   f"{firmware}: the final screen of a run that could not be archived")
    back = os.path.join(work, "not-a-database-after")
    mtools("mcopy", "-i", stick + FAT, "::" + RUNS_DB, back)
    expect(open(back, "rb").read() == NOT_A_DATABASE, f"{firmware}: the file in {RUNS_DB}'s place changed")
    expect(fetch_run(stick, run, os.path.join(work, "run-not-archived")) == RUN_FILES,
           f"{firmware}: the run that could not be archived lost its files")


def test_firmware(firmware, args, work):
    os.makedirs(work)
    stick = os.path.join(work, "stick.img")
    shutil.copy(args.image, stick)
    shipped = os.path.join(work, "shipped.ADR")
    mtools("mcopy", "-i", stick + FAT, "::PCI_CONF.ADR", shipped)
    times = {}
    first, first_files, first_stored = drive_run(firmware, args, work, stick, shipped, times)
    no_card_run(firmware, args, work, stick, shipped, first_stored, times)
    kept = os.path.join(work, "run1-after")
    fetch_run(stick, first, kept)
    expect_same_files(kept, first_files, f"{firmware}: the first run after the second boot")
    if firmware == STICK_SIDE_FIRMWARE:
        stored = history_run(firmware, args, work, stick, shipped, first, first_stored, times)
        stored = failed_read_run(firmware, args, work, stick, shipped, stored, times)
        aborted_run(firmware, args, work, stick, stored, times)
        warned_runs(firmware, args, work, stick, stored, times)
        write_protected_run(firmware, args, work, stick, times)
        not_a_database_run(firmware, args, work, stick, times)
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--image", required=True)
    parser.add_argument("--qrxsim", required=True)
    parser.add_argument("--qrxreport", required=True)
    parser.add_argument("--log-image", required=True)
    parser.add_argument("--records", required=True, type=int, help="the log image's defect records")
    parser.add_argument("--work", required=True)
    parser.add_argument("--firmware", action="append", choices=["seabios", "ovmf"])
    args = parser.parse_args()
    args.image, args.qrxsim, args.qrxreport, args.log_image = (
        os.path.abspath(p) for p in (args.image, args.qrxsim, args.qrxreport, args.log_image))
    args.fonts = {firmware: console_screen.Font(path) for firmware, path in FONTS.items()}
    shutil.rmtree(args.work, ignore_errors=True)
    failed = False
    for what, test in [("the stick's drivers: USB storage and FAT, no ATA driver", test_stick_drivers),
                       ("the stick's JSON reader", test_json_reader),
                       (f"the stick's guide: {STICK_GUIDE} is docs/guide.md", test_stick_guide)]:
        try:
            test(args, os.path.join(args.work, test.__name__))
            print(f"PASS {what}")
        except Failure as failure:
            print(f"FAIL {what}: {failure}")
            failed = True
    for firmware in args.firmware or ["seabios", "ovmf"]:
        started = time.monotonic()
        try:
            times = test_firmware(firmware, args, os.path.join(args.work, firmware))
        except Failure as failure:
            print(f"FAIL {firmware}: {failure}")
            failed = True
            continue
        detail = ", ".join(f"{k} {v:.0f} s" for k, v in times.items())
        print(f"PASS {firmware} in {time.monotonic() - started:.0f} s ({detail})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
