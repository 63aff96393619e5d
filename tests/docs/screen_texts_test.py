#!/usr/bin/env python3
"""The guide's message table against the program: every text the program's sources can put on the
screen is a row of the table, every row is such a text, and the manual page's MESSAGES section is
the one the table makes.

The texts are read from the sources of the layers that write to the screen (the string literals
of src/card, src/ata and src/convert, adjacent ones joined, escapes decoded, the bytes from 0x80
up shown as code page 866 shows them, line ends dropped), so a text added to the program, inline
or as a constant, is seen whether or not a run shows it. A literal that shows nothing (blanks and
% fields alone) is no message; the few that are not screen texts at all are listed below.

    screen_texts_test.py [unittest arguments]
"""

import pathlib
import re
import sys
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "docs"))
import message_table  # noqa: E402

# The layers whose code writes to the screen, and the one call that does it.
SCREEN_LAYERS = ("src/card", "src/ata", "src/convert")
SCREEN_CALL = re.compile(r"\bcon_print\s*\(")
# Where that call is declared and defined, outside the layers.
SCREEN_SERVICE = ("src/platform/services.h", "src/platform/console.cpp")

# Files of the layers that never write to the screen.
NOT_ON_SCREEN_FILES = {
    "src/card/config_check.cpp": "qrxlog --check-config's report, written to standard output",
}
# Texts of the layers that are not shown, and why.
NOT_ON_SCREEN_TEXTS = {
    "PCI_CONF.ADR's name, in the current directory and in C:\\, its section and its keys": [
        "PCI_CONF.ADR", "C:\\PCI_CONF.ADR", "VEK_50", "QRX_EN", "VENDOR", "DEVICE", "BAR_0",
        "OFFSET", "PCB_NUM", "PCB_REV", "PCB_ADR"],
    "the output files' names and the mode text files are opened in": [
        "defects\\defect.bin", "defects\\defect.txt", "defects\\sorted.txt", "defects\\sorted.bin",
        "defects\\defect.dft", "w"],
    "the lines of defect.txt and sorted.txt": [
        "Corvellinax Rev 1_05  03.02.04", "Number errors: ", "   All test PASS",
        "   Current Step:", "  LBA: ", "Gb  Step: ",
        "****************************************************",
        "*** VEM/VEK Error Log File (Ver.1.04 15.12.2003) ***",
        "File Creation Date: %d.%d.%d", "File Creation Time: %2d:%02d:%02d",
        "All Defects: %5dSorted Defects: %5d", "%5d  LBA: %02X%02X%02X%02X"],
    "the digits that the line builder writes into defect.txt": ["0123456789ABCDEF"],
}

SIMPLE_ESCAPES = {"n": 0x0A, "r": 0x0D, "t": 0x09, "0": 0x00, "\\": 0x5C, '"': 0x22, "'": 0x27,
                  "?": 0x3F, "a": 0x07, "b": 0x08, "f": 0x0C, "v": 0x0B}
LINE_ENDS = b"\r\n"
FIELD = re.compile(r"%[-0 ]*\d*[sduX]")
HEX_DIGITS = "0123456789abcdefABCDEF"


def decode_literal(body, where):
    """The bytes of a C++ string literal's BODY (between its quotes)."""
    out = bytearray()
    i = 0
    while i < len(body):
        ch = body[i]
        if ch != "\\":
            out += ch.encode("utf-8")
            i += 1
            continue
        ch = body[i + 1]
        if ch == "x":
            j = i + 2
            while j < len(body) and body[j] in HEX_DIGITS:
                j += 1
            out.append(int(body[i + 2:j], 16))
            i = j
        elif ch in SIMPLE_ESCAPES:
            out.append(SIMPLE_ESCAPES[ch])
            i += 2
        else:
            raise ValueError(f"{where}: an escape this test does not read: \\{ch}")
    return bytes(out)


def string_literals(code, path):
    """(line, bytes) of every string literal in CODE, comments, character literals and
    preprocessor lines left out, adjacent literals joined into one."""
    literals = []
    i, line, at_line_start = 0, 1, True
    joined = None  # the literal being joined: [line, bytes]
    while i < len(code):
        ch = code[i]
        if ch == "\n":
            line += 1
            at_line_start = True
            i += 1
            continue
        if ch in " \t":
            i += 1
            continue
        if at_line_start and ch == "#":
            while i < len(code) and (code[i] != "\n" or code[i - 1] == "\\"):
                line += code[i] == "\n"
                i += 1
            continue
        at_line_start = False
        if code.startswith("//", i):
            i = code.find("\n", i)
            i = len(code) if i < 0 else i
            continue
        if code.startswith("/*", i):
            end = code.index("*/", i) + 2
            line += code.count("\n", i, end)
            i = end
            continue
        if ch == "'" and i > 0 and code[i - 1].isalnum():
            i += 1  # a digit separator, as in 20'000
            continue
        if ch == "'" or ch == '"':
            j = i + 1
            while code[j] != ch:
                j += 2 if code[j] == "\\" else 1
            if ch == '"':
                if i > 0 and (code[i - 1].isalnum() or code[i - 1] == "_"):
                    raise ValueError(f"{path}:{line}: a prefixed or raw literal, which this test "
                                     "does not read")
                data = decode_literal(code[i + 1:j], f"{path}:{line}")
                if joined is None:
                    joined = [line, data]
                else:
                    joined[1] += data
            i = j + 1
            continue
        if joined is not None:
            literals.append(tuple(joined))
            joined = None
        i += 1
    if joined is not None:
        literals.append(tuple(joined))
    return literals


def screen_text(data):
    """DATA as the screen shows it: line ends dropped, bytes from 0x80 up in code page 866."""
    return bytes(b for b in data if b not in LINE_ENDS).decode("cp866")


def shows_something(text):
    return FIELD.sub("", text).strip() != ""


def layer_files():
    for layer in SCREEN_LAYERS:
        for path in sorted((SOURCE / layer).iterdir()):
            if path.suffix in (".cpp", ".h"):
                yield path.relative_to(SOURCE).as_posix(), path.read_text(encoding="utf-8")


def program_texts():
    """Every text of the layers that shows something: text -> where it is written."""
    texts = {}
    for name, code in layer_files():
        if name in NOT_ON_SCREEN_FILES:
            continue
        for line, data in string_literals(code, name):
            text = screen_text(data)
            if shows_something(text):
                texts.setdefault(text, []).append(f"{name}:{line}")
    return texts


def not_on_screen():
    return {text for texts in NOT_ON_SCREEN_TEXTS.values() for text in texts}


def table_texts():
    guide = message_table.GUIDE.read_text(encoding="utf-8")
    return [row.text for row in message_table.read_table(guide)]


class MessageTable(unittest.TestCase):
    maxDiff = None

    def test_every_text_of_the_program_is_in_the_table(self):
        table = set(table_texts())
        missing = {text: where for text, where in program_texts().items()
                   if text not in table and text not in not_on_screen()}
        self.assertEqual(missing, {}, "texts of the program that the guide's table (docs/guide.md, "
                         f'"{message_table.TABLE_HEADING}") lacks, quoted as the screen shows them')

    def test_every_text_in_the_table_is_one_of_the_program(self):
        texts = program_texts()
        self.assertEqual([t for t in table_texts() if t not in texts], [],
                         "rows of the guide's table whose text the program does not have")

    def test_each_text_has_one_row(self):
        rows = table_texts()
        self.assertEqual(sorted({t for t in rows if rows.count(t) > 1}), [])

    def test_the_texts_listed_as_not_shown_are_the_program_s_and_not_in_the_table(self):
        texts = program_texts()
        table = set(table_texts())
        self.assertEqual(sorted(t for t in not_on_screen() if t not in texts or t in table), [])

    def test_only_the_screen_layers_call_the_screen(self):
        callers = []
        for path in sorted((SOURCE / "src").rglob("*")):
            name = path.relative_to(SOURCE).as_posix()
            if path.suffix not in (".cpp", ".h") or name in SCREEN_SERVICE:
                continue
            in_layer = name.startswith(tuple(layer + "/" for layer in SCREEN_LAYERS))
            if SCREEN_CALL.search(path.read_text(encoding="utf-8")) and (
                    not in_layer or name in NOT_ON_SCREEN_FILES):
                callers.append(name)
        self.assertEqual(callers, [],
                         "files that write to the screen where this test reads no texts")

    def test_the_manual_page_holds_the_table(self):
        difference = message_table.difference(*message_table.pages())
        if difference:
            self.fail("docs/qrxlog.1's MESSAGES section is not the guide's table "
                      f"(docs/message_table.py writes it):\n{difference}")


if __name__ == "__main__":
    unittest.main()
