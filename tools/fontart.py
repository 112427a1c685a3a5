#!/usr/bin/env python3
# Builds data/font-8x8.txt and data/font-8x16.txt, the game's code page 437
# fonts as text art. Glyphs come from Debian's console-setup fonts (public
# domain), picked by their Unicode tables. Codes none of them maps, and the
# few they draw wrong, come from our own hand-drawn data/own-glyphs-8x8.txt
# and data/own-glyphs-8x16.txt, which win over the fonts.
#
# Run by hand from the top of the tree after mending an own glyph:
#   python3 tools/fontart.py [consolefonts-dir]
# then review the diff of data/font-*.txt by eye and commit it.

import gzip
import os
import struct
import sys

FONT_DIR = "/usr/share/consolefonts"
# FullCyrSlav first: Uni2 maps U+25B2/U+25BC onto arrows and draws double
# box lines single; FullCyrSlav has the triangles and the double lines.
FAMILIES = ["FullCyrSlav", "FullGreek", "Uni2"]
SIZES = {8: "VGA8", 16: "VGA16"}

# Code page 437 as printed by the PC: control codes show as pictures.
CP437 = (
    "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    + "".join(chr(c) for c in range(0x20, 0x7F)) + "⌂"
    + "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    + "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    + "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    + "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0"
)
assert len(CP437) == 256


def fail(msg):
    sys.exit("fontart: " + msg)


def read_psf(path):
    """Returns (height, glyphs as lists of row bytes, {code point: glyph index})."""
    data = gzip.open(path).read()
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        pos = 4
        has_table = mode & 0x06
    elif data[:4] == b"\x72\xb5\x4a\x86":
        _, _, header, flags, count, size, height, width = struct.unpack_from("<8I", data)
        if width != 8 or size != height:
            fail(f"{path}: only 8 pixel wide fonts")
        pos = header
        has_table = flags & 1
    else:
        fail(f"{path}: not a PSF font")
    glyphs = [list(data[pos + i * height:pos + (i + 1) * height]) for i in range(count)]
    pos += count * height
    if not has_table:
        fail(f"{path}: no Unicode table")
    table = {}
    psf2 = data[:4] == b"\x72\xb5\x4a\x86"
    for index in range(count):
        if psf2:
            end = data.index(b"\xff", pos)
            entry = data[pos:end].split(b"\xfe")[0].decode("utf-8")
            pos = end + 1
            points = [ord(ch) for ch in entry]
        else:
            points = []
            sequence = False
            while True:
                (u,) = struct.unpack_from("<H", data, pos)
                pos += 2
                if u == 0xFFFF:
                    break
                if u == 0xFFFE:
                    sequence = True  # combining sequences are not single code points
                elif not sequence:
                    points.append(u)
        for u in points:
            table.setdefault(u, index)
    return height, glyphs, table


def read_blocks(path, height):
    """Reads text art blocks: {code: (header rest, rows)}; '#' lines between blocks are comments."""
    blocks = {}
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line == "" or line.startswith("#"):
            i += 1
            continue
        parts = line.split()
        if len(parts) < 2 or parts[0] != "glyph" or not parts[1].isdigit():
            fail(f"{path}:{i + 1}: expected 'glyph NNN'")
        code = int(parts[1])
        if len(parts) > 2 and code < 256 and parts[2] != f"U+{ord(CP437[code]):04X}":
            fail(f"{path}:{i + 1}: code {code} is U+{ord(CP437[code]):04X}")
        rows = lines[i + 1:i + 1 + height]
        for n, row in enumerate(rows):
            if len(row) != 8 or set(row) - set("#."):
                fail(f"{path}:{i + 2 + n}: row must be 8 of '#' and '.'")
        if len(rows) != height or code > 255 or code in blocks:
            fail(f"{path}:{i + 1}: bad glyph {code}")
        blocks[code] = [int(row.replace("#", "1").replace(".", "0"), 2) for row in rows]
        i += 1 + height
    return blocks


def build(height, font_dir, own_path):
    fonts = []
    for family in FAMILIES:
        name = f"{family}-{SIZES[height]}"
        h, glyphs, table = read_psf(os.path.join(font_dir, name + ".psf.gz"))
        if h != height:
            fail(f"{name}: height {h}, wanted {height}")
        fonts.append((name, glyphs, table))
    own = read_blocks(own_path, height)
    result = []
    uncovered = []
    for code, ch in enumerate(CP437):
        found = next(((name, glyphs[table[ord(ch)]]) for name, glyphs, table in fonts
                      if ord(ch) in table), None)
        if not found:
            uncovered.append(code)
        if code in own:
            found = ("own", own[code])
        if not found:
            fail(f"glyph {code} U+{ord(ch):04X} is in no font and not in {own_path}")
        result.append(found)
    checks = [(0, 0), (32, 0), (255, 0), (219, height * 8)]
    for code, lit in checks:
        got = sum(bin(row).count("1") for row in result[code][1])
        if got != lit:
            fail(f"{height}-row glyph {code} has {got} lit pixels, wanted {lit}")
    print(f"8x{height}: in no font {uncovered}, own {sorted(own)}")
    return result


def write_art(path, height, glyphs):
    sources = ", ".join(f"{f}-{SIZES[height]}" for f in FAMILIES)
    out = [
        f"# VUSK 8x{height} font, code page 437 order, '#' lit and '.' unlit.",
        f"# Glyphs from Debian console-setup fonts (public domain): {sources},",
        f"# picked by their Unicode tables; 'own' ones from data/own-glyphs-8x{height}.txt.",
        "# Made by tools/fontart.py.",
        "",
    ]
    for code, (name, rows) in enumerate(glyphs):
        out.append(f"glyph {code:03d} U+{ord(CP437[code]):04X} from {name}")
        out += [format(row, "08b").replace("1", "#").replace("0", ".") for row in rows]
        out.append("")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


def main():
    font_dir = sys.argv[1] if len(sys.argv) > 1 else FONT_DIR
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for height in SIZES:
        glyphs = build(height, font_dir, os.path.join(top, "data", f"own-glyphs-8x{height}.txt"))
        write_art(os.path.join(top, "data", f"font-8x{height}.txt"), height, glyphs)


if __name__ == "__main__":
    main()
