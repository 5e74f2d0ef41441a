#!/usr/bin/env python3
"""Draws the panel's icons and animation frames and writes them as PNG files.

Usage: make_pictures.py OUTPUT_DIR

Every picture is built from a few anti-aliased shapes described by signed distance
functions in a unit square, so one drawing serves any pixel size. Only the standard
library is used (zlib and struct for the PNG encoding).
"""

import math
import os
import struct
import sys
import zlib


# ---------------------------------------------------------------- PNG output

def write_png(path, width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b, a) floats in 0..1."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((_byte(r), _byte(g), _byte(b), _byte(a)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        out.write(chunk(b"IEND", b""))


def _byte(value):
    return max(0, min(255, int(round(value * 255))))


# ---------------------------------------------------------------- shapes
# A shape is a function (x, y) -> signed distance in unit coordinates, negative inside.

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def rounded_box(x0, y0, x1, y1, r):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def sdf(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return sdf


def segment(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy or 1e-9

    def sdf(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2
    return sdf


def polyline(points, width):
    parts = [segment(a[0], a[1], b[0], b[1], width) for a, b in zip(points, points[1:])]
    return union(*parts)


def polygon(points):
    n = len(points)

    def sdf(x, y):
        d = (x - points[0][0]) ** 2 + (y - points[0][1]) ** 2
        s = 1.0
        j = n - 1
        for i in range(n):
            ex, ey = points[j][0] - points[i][0], points[j][1] - points[i][1]
            wx, wy = x - points[i][0], y - points[i][1]
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / ((ex * ex + ey * ey) or 1e-9)))
            bx, by = wx - ex * t, wy - ey * t
            d = min(d, bx * bx + by * by)
            c1, c2, c3 = y >= points[i][1], y < points[j][1], ex * wy > ey * wx
            if (c1 and c2 and c3) or (not c1 and not c2 and not c3):
                s = -s
            j = i
        return s * math.sqrt(d)
    return sdf


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2


def arc(cx, cy, r, width, start, end):
    """A ring from angle start to end (radians, counter-clockwise on screen is negative y)."""
    span = (end - start) % (2 * math.pi)
    ends = [(cx + r * math.cos(a), cy + r * math.sin(a)) for a in (start, end)]

    def sdf(x, y):
        a = (math.atan2(y - cy, x - cx) - start) % (2 * math.pi)
        if a <= span:
            return abs(math.hypot(x - cx, y - cy) - r) - width / 2
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width / 2
    return sdf


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(shape, cut):
    return lambda x, y: max(shape(x, y), -cut(x, y))


def intersect(a, b):
    return lambda x, y: max(a(x, y), b(x, y))


def rotate(shape, cx, cy, angle):
    c, s = math.cos(-angle), math.sin(-angle)
    return lambda x, y: shape(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c)


def shift(shape, dx, dy):
    return lambda x, y: shape(x - dx, y - dy)


def scale(shape, cx, cy, factor):
    return lambda x, y: shape(cx + (x - cx) / factor, cy + (y - cy) / factor) * factor


def shield_outline(x0, y0, x1, y1):
    """A shield: flat top with small shoulders, straight sides, curving to a point."""
    cx = (x0 + x1) / 2
    mid = y0 + (y1 - y0) * 0.45
    pts = [(x0, y0 + (y1 - y0) * 0.08), (cx, y0), (x1, y0 + (y1 - y0) * 0.08), (x1, mid)]
    for i in range(1, 13):
        t = i / 12
        # quadratic curve from the right side down to the point
        px = (1 - t) ** 2 * x1 + 2 * (1 - t) * t * x1 + t * t * cx
        py = (1 - t) ** 2 * mid + 2 * (1 - t) * t * (y1 - (y1 - y0) * 0.15) + t * t * y1
        pts.append((px, py))
    for i in range(11, 0, -1):
        t = i / 12
        px = (1 - t) ** 2 * x0 + 2 * (1 - t) * t * x0 + t * t * cx
        py = (1 - t) ** 2 * mid + 2 * (1 - t) * t * (y1 - (y1 - y0) * 0.15) + t * t * y1
        pts.append((px, py))
    pts.append((x0, mid))
    return polygon(pts)


# ---------------------------------------------------------------- canvas

class Canvas:
    def __init__(self, width, height=None):
        self.width = width
        self.height = height or width
        self.unit = min(self.width, self.height)
        self.pixels = [[(0.0, 0.0, 0.0, 0.0)] * self.width for _ in range(self.height)]

    def fill(self, shape, color, bbox=None):
        """color: (r, g, b, a) or a function (x, y) -> (r, g, b, a) in unit coordinates."""
        u = self.unit
        x0, y0, x1, y1 = 0, 0, self.width, self.height
        if bbox:
            x0 = max(0, int(bbox[0] * u) - 1)
            y0 = max(0, int(bbox[1] * u) - 1)
            x1 = min(self.width, int(math.ceil(bbox[2] * u)) + 1)
            y1 = min(self.height, int(math.ceil(bbox[3] * u)) + 1)
        paint = color if callable(color) else (lambda x, y: color)
        for py in range(y0, y1):
            row = self.pixels[py]
            for px in range(x0, x1):
                x, y = (px + 0.5) / u, (py + 0.5) / u
                coverage = 0.5 - shape(x, y) * u
                if coverage <= 0:
                    continue
                r, g, b, a = paint(x, y)
                a *= min(1.0, coverage)
                br, bg, bb, ba = row[px]
                out = a + ba * (1 - a)
                if out <= 0:
                    continue
                row[px] = ((r * a + br * ba * (1 - a)) / out, (g * a + bg * ba * (1 - a)) / out,
                           (b * a + bb * ba * (1 - a)) / out, out)

    def outlined(self, shape, color, outline, width):
        self.fill(shape, outline)
        self.fill(lambda x, y: shape(x, y) + width, color)

    def save(self, path):
        write_png(path, self.width, self.height, self.pixels)


def rgb(hex_text, alpha=1.0):
    v = int(hex_text.lstrip("#"), 16)
    return ((v >> 16) / 255, ((v >> 8) & 255) / 255, (v & 255) / 255, alpha)


def vertical(top, bottom, y0=0.0, y1=1.0):
    def paint(x, y):
        t = max(0.0, min(1.0, (y - y0) / ((y1 - y0) or 1)))
        return tuple(a + (b - a) * t for a, b in zip(top, bottom))
    return paint


# Palette
GREEN, GREEN_D = rgb("#3fb34f"), rgb("#1f7a2e")
RED, RED_D = rgb("#e0453a"), rgb("#9c1f17")
YELLOW, YELLOW_D = rgb("#f2c230"), rgb("#a87d00")
ORANGE, ORANGE_D = rgb("#f08a24"), rgb("#a85300")
BLUE, BLUE_D = rgb("#3a7bd5"), rgb("#1d4c8f")
PURPLE, PURPLE_D = rgb("#8e56c2"), rgb("#5b2d86")
GREY, GREY_D, GREY_L = rgb("#9aa0a6"), rgb("#5f6368"), rgb("#e8eaed")
PAPER, PAPER_EDGE = rgb("#fdfdfd"), rgb("#7b8189")
BROWN, BROWN_D = rgb("#c8944f"), rgb("#7d5624")
WHITE, DARK = rgb("#ffffff"), rgb("#303438")
GLASS = rgb("#cfe6ff", 0.85)


# ---------------------------------------------------------------- pieces

def draw_shield(c, top, bottom, edge, inset=0.0):
    s = shield_outline(0.12 + inset, 0.06 + inset, 0.88 - inset, 0.95 - inset)
    c.outlined(s, vertical(top, bottom, 0.06, 0.95), edge, 0.06 if c.unit < 32 else 0.04)
    return s


def check_mark(c, color, width=0.11, dx=0.0, dy=0.0):
    c.fill(shift(polyline([(0.32, 0.5), (0.45, 0.64), (0.69, 0.36)], width), dx, dy), color)


def exclamation(c, color, cx=0.5, top=0.26, bottom=0.58, dot=0.73, width=0.12):
    c.fill(segment(cx, top, cx, bottom, width), color)
    c.fill(circle(cx, dot, width * 0.6), color)


def page(c, x0=0.18, y0=0.06, x1=0.82, y1=0.94, fold=0.22):
    outline = polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)])
    c.outlined(outline, PAPER, PAPER_EDGE, 0.07 if c.unit <= 16 else 0.05)
    c.fill(polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)]), GREY_L)
    c.fill(polyline([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], 0.06), PAPER_EDGE)


def page_lines(c, color=GREY, x0=0.3, x1=0.7, ys=(0.42, 0.56, 0.7)):
    for y in ys:
        c.fill(segment(x0, y, x1, y, 0.06), color)


def badge(c, color, edge, cx=0.7, cy=0.7, r=0.27):
    c.outlined(circle(cx, cy, r), color, edge, 0.06)


def magnifier(c, cx=0.42, cy=0.42, r=0.27, handle=0.14, lens=GLASS, rim=BLUE_D):
    c.fill(segment(cx + r * 0.72, cy + r * 0.72, 0.9, 0.9, handle), DARK)
    c.fill(circle(cx, cy, r), lens)
    c.fill(ring(cx, cy, r, 0.08), rim)
    c.fill(arc(cx, cy, r * 0.62, 0.05, math.pi * 1.05, math.pi * 1.45), rgb("#ffffff", 0.9))


def folder(c, x0=0.06, y0=0.18, x1=0.94, y1=0.86):
    c.outlined(rounded_box(x0, y0, x0 + 0.42, y0 + 0.2, 0.05), YELLOW, YELLOW_D, 0.07)
    c.outlined(rounded_box(x0, y0 + 0.1, x1, y1, 0.07), vertical(rgb("#ffd95c"), YELLOW, y0, y1), YELLOW_D, 0.07)


def box(c, x0=0.1, y0=0.2, x1=0.9, y1=0.9):
    c.outlined(rounded_box(x0, y0 + 0.12, x1, y1, 0.06), vertical(BROWN, rgb("#a8733a"), y0, y1), BROWN_D, 0.07)
    c.outlined(rounded_box(x0 - 0.04, y0, x1 + 0.04, y0 + 0.2, 0.05), rgb("#d9a766"), BROWN_D, 0.07)
    cx = (x0 + x1) / 2
    for i, y in enumerate([y0 + 0.3, y0 + 0.42, y0 + 0.54]):
        c.fill(segment(cx - 0.05 + (0.1 if i % 2 else 0), y, cx + 0.05 - (0 if i % 2 else -0.0), y, 0.07), DARK)


def curved_arrow(c, color, cx=0.55, cy=0.55, r=0.3, width=0.13):
    c.fill(arc(cx, cy, r, width, math.pi, math.pi * 1.9), color)
    tip = (cx - r, cy + 0.02)
    c.fill(polygon([(tip[0] - 0.2, tip[1] - 0.08), (tip[0] + 0.2, tip[1] - 0.08), (tip[0], tip[1] + 0.2)]), color)


def gear(c, cx, cy, r, teeth, color, edge, angle=0.0):
    body = circle(cx, cy, r * 0.78)
    parts = [body]
    for i in range(teeth):
        a = angle + 2 * math.pi * i / teeth
        parts.append(segment(cx, cy, cx + r * math.cos(a), cy + r * math.sin(a), r * 0.38))
    shape = subtract(union(*parts), circle(cx, cy, r * 0.33))
    c.outlined(shape, color, edge, 0.05)


def wrench(c, color, edge):
    handle = segment(0.2, 0.8, 0.62, 0.38, 0.16)
    head = subtract(circle(0.7, 0.3, 0.2), union(rounded_box(0.66, 0.04, 0.96, 0.24, 0.02),
                                                  rotate(rounded_box(0.66, 0.16, 0.96, 0.32, 0.02), 0.7, 0.3, -0.8)))
    c.outlined(union(handle, head), color, edge, 0.06)


def key(c):
    bow = subtract(circle(0.32, 0.38, 0.22), circle(0.28, 0.34, 0.07))
    shaft = segment(0.45, 0.52, 0.86, 0.86, 0.12)
    bit1 = segment(0.7, 0.73, 0.62, 0.82, 0.1)
    bit2 = segment(0.8, 0.81, 0.72, 0.9, 0.1)
    c.outlined(union(bow, shaft, bit1, bit2), vertical(rgb("#ffd95c"), rgb("#d9a400")), YELLOW_D, 0.05)


def rotating_arrows(c, angle, color, edge, cx=0.5, cy=0.5, r=0.3, width=0.12):
    for k in range(2):
        a0 = angle + k * math.pi
        a1 = a0 + math.pi * 0.72
        c.fill(arc(cx, cy, r, width + 0.05, a0, a1), edge)
        c.fill(arc(cx, cy, r, width, a0, a1), color)
        tx, ty = cx + r * math.cos(a1), cy + r * math.sin(a1)
        # arrow head pointing along the direction of travel (clockwise on screen)
        dx, dy = -math.sin(a1), math.cos(a1)
        nx, ny = math.cos(a1), math.sin(a1)
        head = polygon([(tx + nx * 0.14, ty + ny * 0.14), (tx - nx * 0.14, ty - ny * 0.14),
                        (tx + dx * 0.17, ty + dy * 0.17)])
        c.fill(head, color)


# ---------------------------------------------------------------- pictures

def pictures():
    """Yields (file name, canvas)."""

    def new(size, height=None):
        return Canvas(size, height)

    c = new(24)
    draw_shield(c, rgb("#5fd36e"), GREEN_D, GREEN_D)
    check_mark(c, WHITE, 0.13)
    yield "tray.png", c

    c = new(24)
    draw_shield(c, rgb("#ffb25c"), ORANGE_D, ORANGE_D)
    exclamation(c, WHITE, width=0.14)
    yield "tray-warning.png", c

    c = new(16)
    box(c, 0.08, 0.22, 0.76, 0.9)
    badge(c, RED, RED_D, 0.74, 0.3, 0.22)
    yield "archive-threat.png", c

    c = new(16)
    curved_arrow(c, BLUE)
    yield "undo.png", c

    c = new(16)
    folder(c, 0.3, 0.45, 0.98, 0.96)
    curved_arrow(c, BLUE, 0.45, 0.45, 0.25, 0.12)
    yield "undo-to-path.png", c

    c = new(16)
    c.fill(segment(0.22, 0.22, 0.78, 0.78, 0.22), RED_D)
    c.fill(segment(0.78, 0.22, 0.22, 0.78, 0.22), RED_D)
    c.fill(segment(0.22, 0.22, 0.78, 0.78, 0.14), RED)
    c.fill(segment(0.78, 0.22, 0.22, 0.78, 0.14), RED)
    yield "remove.png", c

    c = new(16)
    plus = union(rounded_box(0.36, 0.1, 0.64, 0.9, 0.05), rounded_box(0.1, 0.36, 0.9, 0.64, 0.05))
    c.outlined(plus, GREEN, GREEN_D, 0.08)
    yield "cure.png", c

    c = new(16)
    shield_shape = shield_outline(0.3, 0.3, 0.96, 0.98)
    c.outlined(shield_shape, vertical(rgb("#ffd95c"), YELLOW), YELLOW_D, 0.07)
    c.fill(segment(0.06, 0.3, 0.42, 0.3, 0.13), BLUE)
    c.fill(polygon([(0.38, 0.08), (0.38, 0.52), (0.62, 0.3)]), BLUE)
    yield "move_to_quarantine.png", c

    c = new(32)
    gear(c, 0.42, 0.42, 0.34, 8, GREY, GREY_D)
    gear(c, 0.74, 0.74, 0.22, 6, BLUE, BLUE_D, 0.3)
    yield "automate-tools.png", c

    c = new(32)
    wrench(c, GREY, GREY_D)
    yield "manual-tools.png", c

    c = new(48)
    magnifier(c)
    yield "lupa.png", c

    c = new(48)
    magnifier(c)
    badge(c, ORANGE, ORANGE_D, 0.72, 0.72, 0.24)
    exclamation(c, WHITE, 0.72, 0.6, 0.74, 0.83, 0.08)
    yield "lupa-warn.png", c

    c = new(32)
    key(c)
    yield "32.png", c

    for name, top, bottom, edge, sign in (
            ("shield_red.png", rgb("#ff7b70"), RED, RED_D, "check"),
            ("shield_green.png", rgb("#7ee08a"), GREEN, GREEN_D, "info"),
            ("shield_yellow.png", rgb("#ffe07a"), YELLOW, YELLOW_D, "warn")):
        c = new(48)
        draw_shield(c, top, bottom, edge)
        if sign == "check":
            check_mark(c, WHITE, 0.1)
        elif sign == "info":
            c.fill(circle(0.5, 0.28, 0.065), WHITE)
            c.fill(segment(0.5, 0.42, 0.5, 0.7, 0.11), WHITE)
        else:
            exclamation(c, DARK, width=0.1)
        yield name, c

    c = new(16)
    magnifier(c, 0.42, 0.42, 0.28, 0.18)
    yield "scanner-16.png", c

    c = new(16)
    draw_shield(c, rgb("#6fa8f0"), BLUE, BLUE_D)
    yield "guard-16.png", c

    c = new(16)
    folder(c)
    yield "folder.png", c

    c = new(16)
    page(c)
    page_lines(c)
    yield "file.png", c

    c = new(16)
    page(c)
    c.outlined(circle(0.58, 0.62, 0.26), WHITE, BLUE_D, 0.07)
    c.fill(polyline([(0.58, 0.46), (0.58, 0.62), (0.7, 0.7)], 0.07), BLUE_D)
    yield "temporary.png", c

    c = new(16)
    page(c)
    c.fill(segment(0.34, 0.6, 0.66, 0.6, 0.12), GREY_D)
    yield "not-checked.png", c

    c = new(16)
    box(c)
    yield "archive.png", c

    c = new(16)
    page(c)
    badge(c, RED, RED_D, 0.62, 0.66, 0.25)
    yield "infected.png", c

    c = new(16)
    page(c)
    badge(c, ORANGE, ORANGE_D, 0.62, 0.66, 0.25)
    yield "suspicious.png", c

    c = new(16)
    page(c)
    c.outlined(polygon([(0.62, 0.36), (0.94, 0.92), (0.3, 0.92)]), PURPLE, PURPLE_D, 0.07)
    yield "threat.png", c

    # Badge backgrounds: a white count is written over them.
    for name, width in (("2-round.png", 20), ("2-medium.png", 28), ("2-long.png", 36), ("2-longx2.png", 56)):
        c = Canvas(width, 20)
        w = width / 20
        c.outlined(rounded_box(0.02, 0.02, w - 0.02, 0.98, 0.48), vertical(rgb("#ef6155"), RED_D), RED_D, 0.06)
        yield name, c

    # Tray while updating: the shield with a turning arrow pair.
    for i in range(8):
        c = new(24)
        draw_shield(c, rgb("#6fa8f0"), BLUE, BLUE_D)
        rotating_arrows(c, 2 * math.pi * i / 8, WHITE, BLUE_D, 0.5, 0.47, 0.2, 0.09)
        yield "tray-updating-%02d.png" % (i + 1), c

    # The main window's updater picture.
    for i in range(8):
        c = new(48)
        rotating_arrows(c, 2 * math.pi * i / 8, GREEN, GREEN_D)
        yield "update_48_%02d.png" % (i + 1), c

    # The scan page: a magnifier circling over a document.
    for i in range(12):
        c = new(128)
        page(c, 0.16, 0.06, 0.78, 0.94, 0.16)
        page_lines(c, GREY, 0.26, 0.66, (0.36, 0.46, 0.56, 0.66, 0.76))
        a = 2 * math.pi * i / 12
        mx, my = 0.5 + 0.12 * math.cos(a), 0.5 + 0.12 * math.sin(a)
        c.fill(segment(mx + 0.14, my + 0.14, mx + 0.34, my + 0.34, 0.09), DARK)
        c.fill(circle(mx, my, 0.2), rgb("#cfe6ff", 0.55))
        c.fill(ring(mx, my, 0.2, 0.05), BLUE_D)
        c.fill(arc(mx, my, 0.13, 0.03, math.pi * 1.05, math.pi * 1.45), rgb("#ffffff", 0.9))
        yield "scan_128_%02d.png" % (i + 1), c


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, canvas in pictures():
        canvas.save(os.path.join(out, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
