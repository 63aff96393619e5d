#!/usr/bin/env python3
"""The message table of docs/guide.md and the MESSAGES section of docs/qrxlog.1 made from it.

    docs/message_table.py            writes the section into docs/qrxlog.1

tests/docs/screen_texts_test.py fails when the page's section is not the one the table makes. The
table is the one under the guide's heading "### Screen messages": one row per text, its first
cell the program's text in quotes inside a code span, then where it starts, its cause and the next
step.
"""

import difflib
import pathlib
import re
import sys
from typing import NamedTuple

SOURCE = pathlib.Path(__file__).resolve().parent.parent
GUIDE = SOURCE / "docs" / "guide.md"
MANUAL_PAGE = SOURCE / "docs" / "qrxlog.1"

TABLE_HEADING = "### Screen messages"
COLUMNS = ("Text", "At", "Cause", "Next step")
TEXT_CELL = re.compile(r'^`"(.*)"`$')
CODE_SPAN = re.compile(r"`([^`]*)`")
LINK = re.compile(r"\[([^\]]*)\]\([^)]*\)")

SECTION = ".SH MESSAGES"
SECTION_INTRO = r""".SH MESSAGES
Every text that
.B qrxlog
shows on its screen, with the place (column, row) where it starts on the 80\(mu25 screen, its
cause and the next step.
The texts in quotes are the program's own, character for character, blanks included.
A field that starts with % is filled in when the text is shown: %s a text, %5u and %5d a decimal
number, %1X, %2X and %4X a hexadecimal number of 1, 2 or 4 characters, padded with blanks.
The technician's guide (see
.BR FILES )
holds the same table.
"""


class Row(NamedTuple):
    text: str
    at: str
    cause: str
    next_step: str


def read_table(guide):
    """The rows of the guide's message table, in order; ValueError for a table it cannot read."""
    lines = guide.split("\n")
    try:
        start = lines.index(TABLE_HEADING)
    except ValueError:
        raise ValueError(f"no heading {TABLE_HEADING!r}") from None
    table = []
    for line in lines[start + 1:]:
        if line.startswith("#"):
            break
        if line.startswith("|"):
            table.append(line)
        elif table:
            break
    if not table or [c.strip() for c in table[0].strip("|").split("|")] != list(COLUMNS):
        raise ValueError(f"the table under {TABLE_HEADING!r} does not have the columns {COLUMNS}")
    rows = []
    for line in table[2:]:
        cells = [c.strip() for c in line[1:-1].split("|")]
        if len(cells) != len(COLUMNS):
            raise ValueError(f"a row without {len(COLUMNS)} cells: {line}")
        text = TEXT_CELL.match(cells[0])
        if not text:
            raise ValueError(f'a row whose first cell is not one `"text"`: {line}')
        rows.append(Row(text.group(1), *cells[1:]))
    return rows


def roff_characters(text, literal):
    """TEXT for a roff line: escapes for the characters roff reads, a non-ASCII character by its
    code point; in a LITERAL text blanks that roff neither stretches nor breaks, and the ASCII
    forms of hyphen-minus and apostrophe."""
    out = []
    for ch in text:
        if ch == "\\":
            out.append(r"\e")
        elif ord(ch) > 0x7F:
            out.append(rf"\[u{ord(ch):04X}]")
        elif literal and ch == " ":
            out.append(r"\ ")
        elif literal and ch == "-":
            out.append(r"\-")
        elif literal and ch == "'":
            out.append(r"\(aq")
        else:
            out.append(ch)
    return "".join(out)


def roff_literal(text):
    """A code span: the program's text in quotes, anything else as it is, both in bold."""
    if len(text) >= 2 and text.startswith('"') and text.endswith('"'):
        return r"\(lq\fB" + roff_characters(text[1:-1], True) + r"\fR\(rq"
    return r"\fB" + roff_characters(text, True) + r"\fR"


def roff_cell(cell):
    """A table cell as one roff text line: code spans literal, links by their text."""
    pieces = []
    last = 0
    for span in CODE_SPAN.finditer(cell):
        pieces.append(roff_characters(LINK.sub(r"\1", cell[last:span.start()]), False))
        pieces.append(roff_literal(span.group(1)))
        last = span.end()
    pieces.append(roff_characters(LINK.sub(r"\1", cell[last:]), False))
    line = "".join(pieces)
    return r"\&" + line if line.startswith((".", "'")) else line


def manual_section(rows):
    """The MESSAGES section: an entry for each row, its text as the tag."""
    entries = [SECTION_INTRO]
    for row in rows:
        entries.append(".TP\n" + roff_literal(f'"{row.text}"') + "\n")
        entries.append(f"At {roff_characters(row.at, False)}. {roff_cell(row.cause)}\n")
        entries.append(f".br\nNext step: {roff_cell(row.next_step)}\n")
    return "".join(entries)


def with_section(page, section):
    """PAGE with its MESSAGES section, up to the next section, replaced by SECTION."""
    start = page.find("\n" + SECTION + "\n")
    if start < 0:
        raise ValueError(f"the manual page has no {SECTION!r}")
    end = page.find("\n.SH ", start + 1)
    if end < 0:
        raise ValueError(f"the manual page has no section after {SECTION!r}")
    return page[:start + 1] + section + page[end + 1:]


def pages():
    """The manual page as it is, and as it is with the section that the guide's table makes."""
    page = MANUAL_PAGE.read_text(encoding="utf-8")
    rows = read_table(GUIDE.read_text(encoding="utf-8"))
    return page, with_section(page, manual_section(rows))


def difference(page, made):
    """What writing the section would change in the page, as a unified diff."""
    return "".join(difflib.unified_diff(page.splitlines(True), made.splitlines(True),
                                        "docs/qrxlog.1", "docs/qrxlog.1 from docs/guide.md"))


def main():
    if sys.argv[1:]:
        sys.exit(__doc__)
    page, made = pages()
    if made != page:
        MANUAL_PAGE.write_text(made, encoding="utf-8")
        print(f"{MANUAL_PAGE.relative_to(SOURCE)}: MESSAGES written from the guide's table")


if __name__ == "__main__":
    main()
