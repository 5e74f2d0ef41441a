#!/usr/bin/env python3
"""Draws the pieces of the statistics stripes into the given directory.

Usage: make_stripes.py <output directory>

A stripe is a 3x11 left cap, a 1x11 middle piece repeated and a 3x11 right cap; each
colour set comes as left_<set>.png, middle_<set>.png and right_<set>.png.
"""
import os
import struct
import sys
import zlib

HEIGHT = 11


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def shade(top, bottom, y):
    t = y / (HEIGHT - 1)
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))


def piece(top, bottom, edge, columns):
    """columns: per column, how many rows at each end are left transparent (rounding)."""
    rows = []
    for y in range(HEIGHT):
        row = []
        for inset in columns:
            if y < inset or y >= HEIGHT - inset:
                row.append((0, 0, 0, 0))
            elif y == inset or y == HEIGHT - 1 - inset:
                row.append(edge + (255,))
            else:
                row.append(shade(top, bottom, y) + (255,))
        rows.append(row)
    return rows


SETS = {
    "grey": ((0xB8, 0xBC, 0xC2), (0x80, 0x86, 0x8E), (0x62, 0x68, 0x70)),
    "grey_light": ((0xE4, 0xE7, 0xEB), (0xC4, 0xC9, 0xCF), (0xA8, 0xAE, 0xB6)),
    "turquoise": ((0x5C, 0xD6, 0xD0), (0x1F, 0xA3, 0x9C), (0x14, 0x7A, 0x75)),
    "turquoise_light": ((0xB8, 0xEE, 0xEA), (0x7C, 0xD8, 0xD2), (0x4E, 0xB5, 0xAF)),
    "violet": ((0xB4, 0x94, 0xE4), (0x7E, 0x52, 0xBE), (0x5E, 0x3A, 0x94)),
    "violet_light": ((0xE4, 0xD8, 0xF6), (0xC6, 0xAE, 0xEA), (0xA6, 0x8C, 0xCC)),
}


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, (top, bottom, edge) in SETS.items():
        write_png(os.path.join(out, "left_%s.png" % name), 3, HEIGHT, piece(top, bottom, edge, (2, 1, 0)))
        write_png(os.path.join(out, "middle_%s.png" % name), 1, HEIGHT, piece(top, bottom, edge, (0,)))
        write_png(os.path.join(out, "right_%s.png" % name), 3, HEIGHT, piece(top, bottom, edge, (0, 1, 2)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
