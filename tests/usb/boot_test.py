#!/usr/bin/env python3
"""Boots the USB stick image in QEMU as a technician would, once on BIOS (SeaBIOS) and once on UEFI
(OVMF), and checks what the stick does.

The PC: a USB stick (qemu-xhci + usb-storage) holding the image, and an IDE channel where the card's
task file would be (isa-ide at 0x1E8/0x3EE) with a drive holding a log image. Per firmware:
  1. PCI_CONF.ADR on the stick reaches that drive directly (QRX_EN=0000). The first boot runs to
     the end: its final screen, the run's summary and zone map as qrxreport --tty draws them for
     the same files, with its line on the last row; read back with mtools after the power-off, the
     five files byte for byte against a qrxsim run on the same drive image, model, serial, date
     and time, the run record beside them saying the run is complete, and the stick's database of
     runs holding that run once, as qrxreport archives it. The screen's 80 x 25 cells fill the
     screen dump: VGA text mode on SeaBIOS, OVMF's 1280 x 800 framebuffer with the stick's
     16 x 32 font.
  2. The stick's own PCI_CONF.ADR, the defaults, which name no card of this PC. The second boot
     shows the Time out prompt; Escape ends the run, whose screen stays with the line below it
     saying that nothing was read; the run leaves no directory, the first run's files are still
     there and the database holds the first run alone, unchanged.
  3. On SeaBIOS, a drive run on a log that claims more records than the drive has sectors: the
     reads past the end fail (Escape answers the prompts QEMU's drive brings up there); the view,
     the line pointing at the run record, the files as qrxsim's, the record telling the failed
     reads, the run archived.
  4. On SeaBIOS, a boot with the stick write-protected says so, runs nothing and changes nothing.
  5. On SeaBIOS, a drive run with a file that is not a database in the database's place: the view,
     a note above the last line that the run was not added, the file unchanged.
Before the boots, the stick's initramfs is checked for its drivers, and its JSON reader for what
it makes of a table of documents. The screen is read from QEMU's screen dump by the console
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
import textwrap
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
# The stick's defaults with QRX_EN=0000: the program goes straight to the drive at BAR_0, without
# the card. qrxsim runs the same drive behind its simulated card on the stick's own configuration:
# the files depend on the drive alone.
DRIVE_CONFIG = (
    "[VEK_50]\r\nQRX_EN=0000\r\nVENDOR=8086\r\nDEVICE=0003\r\nBAR_0=01E8\r\nOFFSET=0206\r\n"
    "PCB_NUM=0003\r\nPCB_REV=0004\r\nPCB_ADR=0200\r\n"
)
FILES = ["defect.bin", "defect.dft", "defect.txt", "sorted.bin", "sorted.txt"]
# qrxlog's record of the run, beside the five files in the run's directory.
RUN_RECORD = "qrxlog-run.json"
RUN_FILES = sorted(FILES + [RUN_RECORD])
# qrxlog's exit statuses, as the runs here end.
EXIT_COMPLETE, EXIT_READ_WITH_ERRORS, EXIT_NOTHING_READ = 0, 9, 10
TIME_OUT = (36, 17, "Time out")
CYRILLIC_PROMPT = (36, 19, "ТЕСТ ABORT   ВЫХОД - <ESC>")
PROMPT_LATIN_PART = (40, 19, " ABORT   ")
# The stick's last row after a run, by the run's outcome; {run} names the run's directory.
DONE_LINE = "Files on the stick: defects\\{run}. You may switch the PC off now."
FAILED_READS_LINE = "Some reads failed, see defects\\{run}\\" + RUN_RECORD + ". Switch off."
NOTHING_READ_LINE = "Nothing was read, no files: check the card and PCI_CONF.ADR. Switch off now."
END_LINES = [DONE_LINE, FAILED_READS_LINE, NOTHING_READ_LINE]
# The summary line that qrxsim writes on standard error, begun as qrxlog begins it on the stick.
SIM_SUMMARY_START, STICK_SUMMARY_START = "qrxsim: ", "qrxlog: "
WRITE_PROTECTED_LINE = "The stick QRXLOG is write-protected: nothing was run. Press a key."
# The stick's side of the boot is the same on both firmwares: one of them is enough for the boots
# that test only that side.
STICK_SIDE_FIRMWARE = "seabios"
ATA_DRIVERS = "/drivers/ata/"
STICK_DRIVERS = ["xhci-pci.ko", "ehci-pci.ko", "usb-storage.ko", "sd_mod.ko", "vfat.ko", "nls_cp437.ko"]
# The stick's JSON reader in its initramfs, run here by busybox's awk as the stick runs it.
JSON_READER = "usr/lib/qrxlog/json-fields.awk"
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
# The failed-read boot's log claims this many records more than its drive holds: their reads run
# past the drive's last sector and fail. Its header is LBA 1, whose first word (little-endian) is
# the record count plus 2.
PAST_END_RECORDS = 2
HEADER_OFFSET = 512
# QEMU's drive ends a read past its end without seek complete: the program asks for Escape after
# the command and again after its transfer.
DRIVE_PROMPT = (41, 14, "For continue press - <ESC>")
RUN_NAME = re.compile(r"^(\d{4})-(\d\d)-(\d\d)_(\d\d)(\d\d)(\d\d)$")

# Bounds under TCG on a slow CI machine: firmware, GRUB, kernel, USB and the run itself.
BOOT_SECONDS = 300
POWER_OFF_SECONDS = 60
POLL_SECONDS = 0.5
# The program stamps sorted.txt at its end; the run's directory is named just before it starts.
RUN_SECONDS = 120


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


def put_config(stick, path):
    mtools("mcopy", "-o", "-i", stick + FAT, path, "::PCI_CONF.ADR")


def run_directories(stick):
    listing = mtools("mdir", "-b", "-i", stick + FAT, "::defects")
    names = [line.rstrip("/").split("/")[-1] for line in listing.split()]
    return sorted(n for n in names if n not in (".", ".."))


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
    mtools("mcopy", "-o", "-i", stick + FAT, "::" + RUNS_DB, into)
    return runs_db_rows(into)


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


def host_view(qrxreport, work, run, files):
    """qrxreport --tty's lines for the run's FILES, named defects/RUN as on the stick (plain: not
    on a terminal)."""
    shutil.copytree(files, os.path.join(work, "defects", run))
    shown = subprocess.run([qrxreport, "--tty", f"defects/{run}"], cwd=work, check=True,
                           capture_output=True, text=True).stdout
    return shown.rstrip("\n").split("\n")


def host_archive(qrxreport, work, run):
    """The run of host_view archived by qrxreport on this machine: the rows the stick must hold."""
    subprocess.run([qrxreport, "archive", RUNS_DB, f"defects/{run}"], cwd=work, check=True,
                   capture_output=True)
    return runs_db_rows(os.path.join(work, RUNS_DB))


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
        if any(screen.shows(1, 25, start) for start in starts):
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


def expect_qrxsim_files(firmware, args, work, shipped, run, got, log_image, status, what):
    """The five files of the stick's run RUN, copied to GOT, against a qrxsim run on the same drive
    image, model, serial, date and time, which ends with STATUS: the files depend on the drive
    alone."""
    named = RUN_NAME.match(run)
    expect(named, f"{firmware}: run directory {run!r} is not named by date and time")
    stamp = stamp_of(os.path.join(got, "sorted.txt"))
    lag = seconds_of(stamp) - seconds_of(tuple(int(x) for x in named.groups()))
    expect(0 <= lag <= RUN_SECONDS, f"{firmware}: sorted.txt is stamped {stamp}, {lag} s after {run}")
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
    """The first boot: a run on the drive to its end. Returns its directory's name and copied files."""
    drive_config = os.path.join(work, "drive.ADR")
    with open(drive_config, "w", newline="") as f:
        f.write(DRIVE_CONFIG)
    put_config(stick, drive_config)
    final, times["boot 1 (drive run)"] = boot(work, "boot1", firmware, stick, args,
                                              lambda pc: end_of_run(pc, BOOT_SECONDS))
    runs = run_directories(stick)
    expect(len(runs) == 1, f"{firmware}: after the first boot defects/ holds {runs}, not one run")
    run = runs[0]
    got = os.path.join(work, "run1")
    names = fetch_run(stick, run, got)
    expect(names == RUN_FILES, f"{firmware}: defects/{run} holds {names}, not {RUN_FILES}")
    expect_qrxsim_files(firmware, args, work, shipped, run, got, args.log_image, EXIT_COMPLETE,
                        "the drive run")
    record = run_record(got)
    expect((record["exit_status"], record["records"]["count"]) == (EXIT_COMPLETE, args.records),
           f"{firmware}: the drive run's {RUN_RECORD} says exit status {record['exit_status']},"
           f" {record['records']['count']} records")
    # The run's view replaces the program's last screen, the stick's line on the last row.
    host = os.path.join(work, "host")
    view = host_view(args.qrxreport, host, run, got)
    expect(len(view) <= VIEW_ROWS, f"{firmware}: qrxreport's view has {len(view)} lines")
    screen_matches(final, console_screen.whole_screen(view + [""] * (VIEW_ROWS - len(view)) +
                                                      [DONE_LINE.format(run=run)]),
                   f"{firmware}: the drive run's final screen")
    # The same rows, told apart from qrxreport: a view of nothing but an error would match itself.
    screen_matches(final, [(1, 1, f"qrxreport: defects/{run}"), VIEW_DRIVE,
                           (VIEW_RECORDS_COLUMN, 3, f"Records {args.records} "), VIEW_AGREE],
                   f"{firmware}: the drive run's summary")
    expect_fills_screen(firmware, final)
    stored = fetch_runs_db(stick, os.path.join(work, "runs-after-boot1.db"))
    expect(len(stored[0]) == 1, f"{firmware}: after the first boot {RUNS_DB} holds {stored[0]}")
    model, serial, records = stored[0][0][:2] + stored[0][0][4:5]
    expect((model.strip(), serial.strip(), records) == (DRIVE_MODEL, DRIVE_SERIAL, args.records),
           f"{firmware}: {RUNS_DB} holds the run as {stored[0][0]}")
    expect(stored == host_archive(args.qrxreport, host, run),
           f"{firmware}: {RUNS_DB} holds the run otherwise than qrxreport archive here stores it")
    return run, got, stored


def no_card_run(firmware, args, work, stick, shipped, times):
    """The second boot, on the stick's own configuration, which names no card of this PC: nothing is
    read, and the run leaves no directory on the stick."""
    put_config(stick, shipped)
    before = run_directories(stick)
    sim = os.path.join(work, "qrxsim-nocard")
    sim_screen, summary = qrxsim_run(args.qrxsim, sim, shipped, "esc", ["--cards", "0"],
                                     EXIT_NOTHING_READ)

    def steps(pc):
        # Its Latin part tells the prompt is there; the comparisons check the Cyrillic letters.
        prompt = pc.wait_for("Time out prompt",
                             lambda s: s.shows(*TIME_OUT) and s.shows(*PROMPT_LATIN_PART), BOOT_SECONDS)
        screen_matches(prompt, [TIME_OUT, CYRILLIC_PROMPT], f"{firmware}: the Time out prompt")
        screen_matches(prompt, console_screen.whole_screen(sim_screen), f"{firmware}: the Time out screen")
        pc.key("esc")
        return end_of_run(pc, POWER_OFF_SECONDS)

    final, times["boot 2 (Time out, Escape)"] = boot(work, "boot2", firmware, stick, args, steps)
    # A run without files shows no view: the program's last screen stays, moved up one row, with
    # qrxlog's summary line on the rows above the stick's line.
    said = textwrap.wrap(summary, COLUMNS)
    kept = sim_screen[1:][:VIEW_ROWS - len(said)]
    screen_matches(final, console_screen.whole_screen(kept + said + [NOTHING_READ_LINE]),
                   f"{firmware}: the no-card run's final screen")
    runs = run_directories(stick)
    expect(runs == before, f"{firmware}: after the no-card boot defects/ holds {runs}, not {before}")


def past_end_log(args, path):
    """The test's log at PATH, its header claiming PAST_END_RECORDS records more than the drive has."""
    image = bytearray(open(args.log_image, "rb").read())
    count = int.from_bytes(image[HEADER_OFFSET:HEADER_OFFSET + 2], "little") + PAST_END_RECORDS
    image[HEADER_OFFSET:HEADER_OFFSET + 2] = count.to_bytes(2, "little")
    with open(path, "wb") as f:
        f.write(image)
    return path


def failed_read_run(firmware, args, work, stick, shipped, first_stored, times):
    """A drive run whose log is longer than its drive: the reads past the end fail, their records
    repeat the one before, the run is shown and archived as any other, and the stick's line points
    at its record."""
    put_config(stick, os.path.join(work, "drive.ADR"))
    log = past_end_log(args, os.path.abspath(os.path.join(work, "past-end-log.img")))
    before = run_directories(stick)
    final, times["boot 3 (failed reads)"] = boot(
        work, "boot3", firmware, stick, args, lambda pc: end_of_run(pc, BOOT_SECONDS, DRIVE_PROMPT),
        log_image=log)
    runs = run_directories(stick)
    new = [r for r in runs if r not in before]
    expect(len(new) == 1,
           f"{firmware}: after the failed-read boot defects/ holds {runs}, not one run more than {before}")
    run, records = new[0], args.records + PAST_END_RECORDS
    screen_matches(final, [(1, 1, f"qrxreport: defects/{run}"), VIEW_DRIVE,
                           (VIEW_RECORDS_COLUMN, 3, f"Records {records} "),
                           (1, VIEW_ROWS + 1, FAILED_READS_LINE.format(run=run))],
                   f"{firmware}: the failed-read run's final screen")
    got = os.path.join(work, "run-failed-reads")
    names = fetch_run(stick, run, got)
    expect(names == RUN_FILES, f"{firmware}: defects/{run} holds {names}, not {RUN_FILES}")
    expect_qrxsim_files(firmware, args, work, shipped, run, got, log, EXIT_READ_WITH_ERRORS,
                        "the failed-read run")
    record = run_record(got)
    failed = [(r["first_record"], r["last_record"], r["repeats_previous_record"])
              for r in record["failed_commands"]["runs"]]
    expect((record["exit_status"], record["failed_commands"]["total"], failed) ==
           (EXIT_READ_WITH_ERRORS, PAST_END_RECORDS, [(args.records, records - 1, True)]),
           f"{firmware}: the failed-read run's {RUN_RECORD}: exit status {record['exit_status']},"
           f" failed commands {record['failed_commands']}")
    stored = fetch_runs_db(stick, os.path.join(work, "runs-after-boot3.db"))
    expect(stored[0][:-1] == first_stored[0] and stored[0][-1][4] == records,
           f"{firmware}: after the failed-read boot {RUNS_DB} holds {stored[0]}, not the first run and"
           f" one of {records} records")


def write_protected_run(firmware, args, work, stick, times):
    """A third boot from the stick with its write protection on: it says so and runs nothing."""
    before = mtools("mdir", "-b", "-/", "-i", stick + FAT, "::")

    def steps(pc):
        said = pc.wait_for("write-protection line", lambda s: any(
            s.shows(1, row, WRITE_PROTECTED_LINE) for row in range(1, 26)), BOOT_SECONDS)
        pc.key("ret")
        pc.wait_off()
        return said

    _, times["boot 4 (write-protected)"] = boot(work, "boot4", firmware, stick, args, steps,
                                                write_protected=True)
    expect(mtools("mdir", "-b", "-/", "-i", stick + FAT, "::") == before,
           f"{firmware}: the write-protected boot changed the stick")


def not_a_database_run(firmware, args, work, stick, times):
    """A drive run when the database's name holds another file: the run is kept and said to be
    not archived, the file is left as it was."""
    drive_config = os.path.join(work, "drive.ADR")
    put_config(stick, drive_config)
    junk = os.path.join(work, "not-a-database")
    with open(junk, "wb") as f:
        f.write(NOT_A_DATABASE)
    mtools("mcopy", "-o", "-i", stick + FAT, junk, "::" + RUNS_DB)
    final, times["boot 5 (not a database)"] = boot(work, "boot5", firmware, stick, args,
                                                   lambda pc: end_of_run(pc, BOOT_SECONDS))
    runs = run_directories(stick)
    expect(len(runs) == 3, f"{firmware}: after the fifth boot defects/ holds {runs}, not three runs")
    screen_matches(final, [(1, 1, f"qrxreport: defects/{runs[2]}"), VIEW_DRIVE,
                           (1, VIEW_ROWS, NOT_ARCHIVED_LINE.ljust(COLUMNS)),
                           (1, VIEW_ROWS + 1, DONE_LINE.format(run=runs[2]))],
                   f"{firmware}: the final screen of a run that could not be archived")
    back = os.path.join(work, "not-a-database-after")
    mtools("mcopy", "-i", stick + FAT, "::" + RUNS_DB, back)
    expect(open(back, "rb").read() == NOT_A_DATABASE, f"{firmware}: the file in {RUNS_DB}'s place changed")
    expect(fetch_run(stick, runs[2], os.path.join(work, "run3")) == RUN_FILES,
           f"{firmware}: the run that could not be archived lost its files")


def test_firmware(firmware, args, work):
    os.makedirs(work)
    stick = os.path.join(work, "stick.img")
    shutil.copy(args.image, stick)
    shipped = os.path.join(work, "shipped.ADR")
    mtools("mcopy", "-i", stick + FAT, "::PCI_CONF.ADR", shipped)
    times = {}
    first, first_files, first_stored = drive_run(firmware, args, work, stick, shipped, times)
    no_card_run(firmware, args, work, stick, shipped, times)
    kept = os.path.join(work, "run1-after")
    fetch_run(stick, first, kept)
    expect_same_files(kept, first_files, f"{firmware}: the first run after the second boot")
    stored = fetch_runs_db(stick, os.path.join(work, "runs-after-boot2.db"))
    expect(stored == first_stored, f"{firmware}: after the no-card boot {RUNS_DB} holds {stored[0]},"
           f" not the first run alone as before: {first_stored[0]}")
    top = mtools("mdir", "-b", "-i", stick + FAT, "::")
    expect(RUNS_DB_JOURNAL not in top, f"{firmware}: SQLite's journal was left on the stick: {top}")
    if firmware == STICK_SIDE_FIRMWARE:
        failed_read_run(firmware, args, work, stick, shipped, first_stored, times)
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
                       ("the stick's JSON reader", test_json_reader)]:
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
