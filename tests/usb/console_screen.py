"""Reads the text on a PC console from a QEMU screen dump (PPM), by the glyphs of the console font.

A VGA text screen (BIOS) dumps as 9 x 16 pixel cells, a framebuffer console (UEFI) as cells of the
font's own size from the top left corner. Each cell is matched against the font's glyphs; a glyph
stands for the characters the font's Unicode table maps to it (Latin T and Cyrillic Т share one
glyph in most fonts), so a cell shows a character when that character is among its glyph's.
"""

import gzip

PSF1_MAGIC = b"\x36\x04"
PSF1_MODE_512 = 0x01
PSF1_MODE_HAS_TABLE = 0x02
PSF1_SEPARATOR = 0xFFFF
PSF1_START_SEQUENCE = 0xFFFE
PSF1_WIDTH = 8
PSF2_MAGIC = b"\x72\xb5\x4a\x86"
PSF2_HAS_TABLE = 0x01
PSF2_SEPARATOR = 0xFF
PSF2_START_SEQUENCE = 0xFE

# VGA text mode's cells: 9 pixels wide, the ninth a gap (or a copy) beside an 8-pixel glyph.
VGA_TEXT_SIZE = (720, 400)
VGA_CELL_WIDTH = 9
# The share of a cell's rows at its bottom that a text cursor may cover (3 of VGA's 16).
CURSOR_SHARE = 3 / 16
# A pixel this bright (any channel) is foreground: the console draws grey or white on black.
FOREGROUND_LEVEL = 0x40


def psf1_glyphs(path, data):
    """A PSF1 font's glyph bitmaps, each character's set, and its height (8 pixels wide)."""
    mode, height = data[2], data[3]
    if not mode & PSF1_MODE_HAS_TABLE:
        raise ValueError(f"{path}: no Unicode table")
    count = 512 if mode & PSF1_MODE_512 else 256
    glyphs = [data[4 + i * height : 4 + (i + 1) * height] for i in range(count)]
    table = data[4 + count * height :]
    chars = [set() for _ in range(count)]
    glyph, in_sequence = 0, False
    for k in range(0, len(table) - 1, 2):
        code = int.from_bytes(table[k : k + 2], "little")
        if code == PSF1_SEPARATOR:
            glyph, in_sequence = glyph + 1, False
        elif code == PSF1_START_SEQUENCE:
            in_sequence = True
        elif not in_sequence and glyph < count:
            chars[glyph].add(chr(code))
    return glyphs, chars, PSF1_WIDTH, height


def psf2_glyphs(path, data):
    """A PSF2 font's glyph bitmaps, each character's set, its width and height."""
    header_size, flags, count, glyph_bytes, height, width = (
        int.from_bytes(data[4 * i : 4 * i + 4], "little") for i in range(2, 8))
    if not flags & PSF2_HAS_TABLE:
        raise ValueError(f"{path}: no Unicode table")
    glyphs = [data[header_size + i * glyph_bytes : header_size + (i + 1) * glyph_bytes]
              for i in range(count)]
    entries = data[header_size + count * glyph_bytes :].split(bytes([PSF2_SEPARATOR]))
    # Each glyph's characters come before its sequences, UTF-8 encoded.
    chars = [set(entry.split(bytes([PSF2_START_SEQUENCE]))[0].decode("utf-8"))
             for entry in entries[:count]]
    return glyphs, chars, width, height


class Font:
    """A PSF1 or PSF2 console font with its Unicode table: bitmap -> the characters it stands for."""

    def __init__(self, path):
        data = open(path, "rb").read()
        if data[:2] == b"\x1f\x8b":
            data = gzip.decompress(data)
        if data[:2] == PSF1_MAGIC:
            glyphs, chars, self.width, self.height = psf1_glyphs(path, data)
        elif data[:4] == PSF2_MAGIC:
            glyphs, chars, self.width, self.height = psf2_glyphs(path, data)
        else:
            raise ValueError(f"{path}: not a PSF font")
        self.row_bytes = (self.width + 7) // 8
        self.by_bitmap = {}
        for bitmap, names in zip(glyphs, chars):
            self.by_bitmap.setdefault(bitmap, set()).update(names)

    def chars_of(self, bitmap):
        """The characters a cell's bitmap shows exactly, or None."""
        return self.by_bitmap.get(bitmap)

    def chars_above_cursor(self, bitmap):
        """The characters of every glyph that agrees with the cell above the cursor rows."""
        top = (self.height - round(self.height * CURSOR_SHARE)) * self.row_bytes
        found = set()
        for glyph, names in self.by_bitmap.items():
            if glyph[:top] == bitmap[:top]:
                found |= names
        return found


class NoScreen(ValueError):
    """A screen dump too small for the screen's cells in the font: the firmware's own mode."""


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos : pos + 1].isspace():
            pos += 1
        if data[pos : pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end : end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not an 8-bit binary PPM")
    return int(fields[1]), int(fields[2]), data[pos + 1 :]


class Screen:
    """The cells of a screen dump: cell(column, row) from (1, 1) gives the set of characters."""

    def __init__(self, ppm_path, font, columns=80, rows=25):
        width, height, pixels = read_ppm(ppm_path)
        self.font, self.columns, self.rows = font, columns, rows
        self.cell_width = VGA_CELL_WIDTH if (width, height) == VGA_TEXT_SIZE else font.width
        if width < columns * self.cell_width or height < rows * font.height:
            raise NoScreen(f"{ppm_path}: {width}x{height} holds no {columns}x{rows} screen")
        self.path, self.width, self.height, self.pixels = ppm_path, width, height, pixels

    def bitmap(self, column, row):
        x0, y0 = (column - 1) * self.cell_width, (row - 1) * self.font.height
        padding = self.font.row_bytes * 8 - self.font.width
        rows = bytearray()
        for y in range(y0, y0 + self.font.height):
            bits = 0
            for x in range(x0, x0 + self.font.width):
                p = (y * self.width + x) * 3
                bits = bits << 1 | (max(self.pixels[p : p + 3]) >= FOREGROUND_LEVEL)
            rows += (bits << padding).to_bytes(self.font.row_bytes, "big")
        return bytes(rows)

    def cell(self, column, row):
        """The characters the cell shows exactly, or None when no glyph is drawn there as it is."""
        return self.font.chars_of(self.bitmap(column, row))

    def text(self):
        """The screen as text, '?' where a cell matches no glyph, one representative otherwise."""
        lines = []
        for row in range(1, self.rows + 1):
            line = ""
            for column in range(1, self.columns + 1):
                chars = self.cell(column, row)
                line += "?" if not chars else (" " if " " in chars else min(chars))
            lines.append(line)
        return "\n".join(lines)

    def differences(self, placements):
        """Cells that do not show the text placed there, as (column, row, expected, shown).

        placements are (column, row, text) from (1, 1). One cell that matches no glyph exactly may
        be the cursor's: it is compared above the cursor rows only.
        """
        found, cursor_taken = [], False
        for column0, row, text in placements:
            for column, want in enumerate(text, start=column0):
                chars = self.cell(column, row)
                if chars is None and not cursor_taken:
                    cursor_taken = True
                    chars = self.font.chars_above_cursor(self.bitmap(column, row))
                if not chars or want not in chars:
                    found.append((column, row, want, "".join(sorted(chars or "?"))))
        return found

    def shows(self, column, row, text):
        return not self.differences([(column, row, text)])


def whole_screen(lines, first_row=1, columns=80):
    """Placements for lines of text from first_row on, each padded with blanks to the full width."""
    return [(1, first_row + i, line.ljust(columns)[:columns]) for i, line in enumerate(lines)]
