#!/usr/bin/env python3
"""Writes a tiny TrueType family for subtitle tests, so no test depends on the machine's fonts.

Every printable ASCII character is a solid box (space is empty). The bold face's boxes and
advances are wider than the regular face's, so bold text is measurably wider in pixels.

Usage: make-test-font.py OUTDIR    writes VtTestSans-Regular.ttf and VtTestSans-Bold.ttf
"""
import os
import struct
import sys

FAMILY = "VtTestSans"
UNITS = 1000
ASCENT, DESCENT = 800, -200
FIRST, LAST = 0x20, 0x7E


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def box_glyph(x0, y0, x1, y1):
    # One clockwise contour of four on-curve points, coordinates as 16-bit deltas.
    points = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    out = struct.pack(">hhhhh", 1, x0, y0, x1, y1) + struct.pack(">HH", 3, 0)
    out += bytes([0x01] * 4)
    px = py = 0
    xs, ys = b"", b""
    for x, y in points:
        xs += struct.pack(">h", x - px)
        ys += struct.pack(">h", y - py)
        px, py = x, y
    return out + xs + ys


def name_table(strings):
    records, blob = b"", b""
    for name_id, text in sorted(strings.items()):
        data = text.encode("utf-16-be")
        records += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(data), len(blob))
        blob += data
    return struct.pack(">HHH", 0, len(strings), 6 + len(records)) + records + blob


def font(bold):
    ink, advance = (560, 660) if bold else (400, 500)
    lsb, top = 50, 700
    count = 1 + (LAST - FIRST + 1)  # .notdef, then the characters in order
    glyphs = [b""]
    metrics = [(advance, 0)]
    for code in range(FIRST, LAST + 1):
        if code == 0x20:
            glyphs.append(b"")
            metrics.append((advance // 2, 0))
        else:
            glyphs.append(box_glyph(lsb, 0, lsb + ink, top))
            metrics.append((advance, lsb))
    glyf, loca = b"", [0]
    for g in glyphs:
        glyf += g
        loca.append(len(glyf))
    style = "Bold" if bold else "Regular"
    weight = 700 if bold else 400
    tables = {
        b"head": struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, UNITS, 0, 0,
                             0, 0, lsb + ink, top, 1 if bold else 0, 8, 2, 0, 0),
        b"hhea": struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, ASCENT, DESCENT, 0, advance, 0, 0, lsb + ink, 1, 0, 0,
                             0, 0, 0, 0, 0, count),
        b"maxp": struct.pack(">I14H", 0x00010000, count, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0),
        b"OS/2": struct.pack(">HhHHHhhhhhhhhhhh10s4I4sHHHhhhHHIIhhHHH", 4, advance, weight, 5, 0, 650, 600, 0, 75, 650,
                             600, 0, 350, 50, 250, 0, b"\0" * 10, 1, 0, 0, 0, b"VTTS",
                             0x20 if bold else 0x40, FIRST, LAST, ASCENT, DESCENT, 0, ASCENT, -DESCENT, 1, 0, 500,
                             top, 0, 0x20, 1),
        b"hmtx": b"".join(struct.pack(">Hh", a, l) for a, l in metrics),
        b"cmap": cmap(),
        b"loca": b"".join(struct.pack(">H", o // 2) for o in loca),
        b"glyf": glyf,
        b"name": name_table({1: FAMILY, 2: style, 4: "%s %s" % (FAMILY, style), 6: "%s-%s" % (FAMILY, style)}),
        b"post": struct.pack(">IihhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0),
    }
    tags = sorted(tables)
    n = len(tags)
    power = 1 << (n.bit_length() - 1)
    header = struct.pack(">IHHHH", 0x00010000, n, power * 16, power.bit_length() - 1, n * 16 - power * 16)
    offset = len(header) + 16 * n
    directory, body = b"", b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    whole = header + directory + body
    adjust = (0xB1B0AFBA - checksum(whole)) & 0xFFFFFFFF
    at = offset + body.index(tables[b"head"]) + 8
    return whole[:at] + struct.pack(">I", adjust) + whole[at + 4:]


def cmap():
    # Format 4: one segment for the printable characters, then the closing 0xFFFF segment.
    ends, starts = [LAST, 0xFFFF], [FIRST, 0xFFFF]
    deltas = [(1 - FIRST) & 0xFFFF, 1]
    seg = len(ends)
    sub = struct.pack(">HHHHHHH", 4, 16 + 8 * seg, 0, 2 * seg, 4, 1, 0)
    sub += struct.pack(">%dH" % seg, *ends) + b"\0\0" + struct.pack(">%dH" % seg, *starts)
    sub += struct.pack(">%dH" % seg, *deltas) + struct.pack(">%dH" % seg, 0, 0)
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for bold in (False, True):
        path = os.path.join(out, "%s-%s.ttf" % (FAMILY, "Bold" if bold else "Regular"))
        with open(path, "wb") as f:
            f.write(font(bold))


if __name__ == "__main__":
    main()
