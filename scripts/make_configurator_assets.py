#!/usr/bin/env python3
"""Writes the configurator's packaged outlines and decor pictures under assets/web3d/.

contours.json is keyed by the family codes of the development catalogue's monument models
(devserver/lib/catalog_seed.js), so that its models show outlines; forms.json is the catalogue
of ready-made forms. Points are [x, y] with x from -0.5 to 0.5 of the width and y from 0 (base)
to 1 (top). The decor pictures are drawn here and written as PNG.
"""

import json
import math
import os
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir)
WEB3D = os.path.join(ROOT, "assets", "web3d")


def r(v):
    return round(v, 4)


def arc(cx, cy, rx, ry, start, end, steps):
    """Points along an ellipse from angle start to end (degrees), both included."""
    out = []
    for i in range(steps + 1):
        a = math.radians(start + (end - start) * i / steps)
        out.append([cx + rx * math.cos(a), cy + ry * math.sin(a)])
    return out


def straight():
    return [[-0.5, 0], [0.5, 0], [0.5, 1], [-0.5, 1]]


def arch(shoulder=0.8):
    return [[-0.5, 0], [0.5, 0]] + arc(0, shoulder, 0.5, 1 - shoulder, 0, 180, 16)


def heart():
    pts = []
    for i in range(33):
        t = math.pi * 2 * i / 32
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        pts.append([x / 34, (y + 17) / 29.5])
    return pts[:-1]


def candle():
    return [[-0.5, 0], [0.5, 0], [0.5, 0.7], [0.32, 0.8], [0.12, 0.92], [0, 1], [-0.12, 0.92],
            [-0.32, 0.8], [-0.5, 0.7]]


def wave():
    top = [[0.5 - i / 16, 0.88 + 0.08 * math.sin(math.pi * 2 * i / 16)] for i in range(17)]
    return [[-0.5, 0], [0.5, 0]] + top


def cross():
    return [[-0.5, 0], [0.5, 0], [0.5, 0.68], [0.14, 0.68], [0.14, 0.8], [0.34, 0.8], [0.34, 0.88],
            [0.14, 0.88], [0.14, 1], [-0.14, 1], [-0.14, 0.88], [-0.34, 0.88], [-0.34, 0.8],
            [-0.14, 0.8], [-0.14, 0.68], [-0.5, 0.68]]


def slant():
    return [[-0.5, 0], [0.5, 0], [0.5, 0.78], [-0.5, 1]]


def book():
    return [[-0.5, 0], [0.5, 0], [0.5, 0.9], [0.25, 0.97], [0, 0.9], [-0.25, 0.97], [-0.5, 0.9]]


def double_arch():
    return ([[-0.5, 0], [0.5, 0], [0.5, 0.72]] + arc(0.25, 0.72, 0.25, 0.24, 0, 180, 10)[1:]
            + arc(-0.25, 0.72, 0.25, 0.24, 0, 180, 10)[1:])


def horizon():
    return [[-0.5, 0], [0.5, 0], [0.5, 0.8]] + arc(0, 0.8, 0.5, 0.2, 0, 180, 16)[1:] + [[-0.5, 0.8]]


SHAPES = {
    "straight": straight, "arch": arch, "heart": heart, "candle": candle, "wave": wave,
    "cross": cross, "slant": slant, "book": book, "double_arch": double_arch, "horizon": horizon,
}

# The shapes of the development catalogue's models, in their order (catalog_seed.js).
SINGLE = ["straight", "arch", "heart", "candle", "wave", "cross", "slant", "book", "heart",
          "candle", "arch", "slant", "arch", "wave"]
DOUBLE = ["straight", "double_arch", "horizon", "cross", "double_arch"]
EXCLUSIVE = ["candle", "cross", "candle", "book", "wave"]

SAFE_TOP = {"straight": 0.9, "arch": 0.78, "heart": 0.62, "candle": 0.66, "wave": 0.84,
            "cross": 0.64, "slant": 0.76, "book": 0.88, "double_arch": 0.7, "horizon": 0.78}


def entry(shape, aspect, **ratios):
    e = {"pts": [[r(x), r(y)] for x, y in SHAPES[shape]()], "aspect": aspect,
         "safeTop": SAFE_TOP[shape]}
    e.update(ratios)
    return e


def contours():
    out = {}
    for i, shape in enumerate(SINGLE):
        out[f"PM-{11 + i}"] = entry(shape, 2.0)
    for i, shape in enumerate(DOUBLE):
        out[f"PM-{41 + i}"] = entry(shape, 0.83, tumbaWR=1.08, tumbaHR=0.125, cvetnikWR=1.0,
                                    cvetnikLR=0.85)
    for i, shape in enumerate(EXCLUSIVE):
        out[f"PM-{61 + i}"] = entry(shape, 2.0, tumbaWR=1.15, tumbaHR=0.25)
    # One execution with its own, lower arch: its full code wins over the family's outline.
    out["PM-12-2"] = dict(entry("arch", 1.6), pts=[[r(x), r(y)] for x, y in arch(0.7)])
    return out


def forms():
    names = {"Прямая": ("straight", 2.0), "Арка": ("arch", 2.0), "Сердце": ("heart", 1.0),
             "Свеча": ("candle", 2.2), "Волна": ("wave", 1.8), "С крестом": ("cross", 2.0),
             "Косая": ("slant", 1.8), "Книга": ("book", 1.4),
             "Две арки": ("double_arch", 0.83), "Горизонт": ("horizon", 0.83)}
    return {name: entry(shape, aspect) for name, (shape, aspect) in names.items()}


# Engraving decor: light strokes on a transparent ground, as engraved on dark granite. Each
# picture is a stroke width and a list of strokes: ("line", x1, y1, x2, y2), ("poly", [x, y, ...]),
# ("rect", x1, y1, x2, y2) or ("ellipse", cx, cy, rx, ry), on a 128 × 128 canvas.
DECOR = {
    "cross_orthodox": (6, [("line", 64, 10, 64, 118), ("line", 40, 34, 88, 34),
                           ("line", 30, 58, 98, 58), ("line", 44, 90, 84, 78)]),
    "cross_catholic": (7, [("line", 64, 10, 64, 118), ("line", 34, 42, 94, 42)]),
    "roses": (3, [("ellipse", 44, 48, 18, 18), ("ellipse", 44, 48, 8, 8),
                  ("ellipse", 84, 56, 16, 16), ("ellipse", 84, 56, 7, 7),
                  ("line", 44, 66, 52, 118), ("line", 84, 72, 76, 118),
                  ("line", 50, 96, 34, 88), ("line", 78, 100, 96, 92)]),
    "rose": (3, [("ellipse", 64, 40, 22, 22), ("ellipse", 64, 40, 10, 10),
                 ("line", 64, 62, 64, 120), ("line", 64, 90, 44, 78), ("line", 64, 100, 84, 88)]),
    "candle": (4, [("rect", 50, 54, 78, 118), ("ellipse", 64, 34, 8, 16), ("line", 64, 50, 64, 54)]),
    "angel": (3, [("ellipse", 64, 30, 12, 12), ("ellipse", 64, 14, 12, 4),
                  ("poly", [52, 48, 40, 118, 88, 118, 76, 48]),
                  ("poly", [54, 56, 14, 40, 30, 86, 50, 80]),
                  ("poly", [74, 56, 114, 40, 98, 86, 78, 80])]),
    "doves": (3, [("poly", [16, 70, 44, 58, 60, 36, 56, 64, 84, 70]),
                  ("poly", [112, 58, 84, 46, 68, 24, 72, 52, 44, 58])]),
    "church": (3, [("rect", 34, 70, 94, 118), ("poly", [30, 72, 64, 44, 98, 72]),
                   ("rect", 54, 22, 74, 46), ("line", 64, 4, 64, 22), ("line", 58, 10, 70, 10),
                   ("rect", 58, 94, 70, 118)]),
}


def segments(strokes):
    out = []
    for s in strokes:
        kind = s[0]
        if kind == "line":
            out.append(tuple(s[1:]))
        elif kind in ("poly", "rect"):
            if kind == "rect":
                x1, y1, x2, y2 = s[1:]
                pts = [x1, y1, x2, y1, x2, y2, x1, y2, x1, y1]
            else:
                pts = s[1]
            for i in range(0, len(pts) - 2, 2):
                out.append((pts[i], pts[i + 1], pts[i + 2], pts[i + 3]))
        elif kind == "ellipse":
            cx, cy, rx, ry = s[1:]
            ring = arc(cx, cy, rx, ry, 0, 360, 48)
            for a, b in zip(ring, ring[1:]):
                out.append((a[0], a[1], b[0], b[1]))
    return out


def distance(px, py, seg):
    x1, y1, x2, y2 = seg
    dx, dy = x2 - x1, y2 - y1
    length = dx * dx + dy * dy
    t = 0 if length == 0 else max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / length))
    ex, ey = x1 + t * dx - px, y1 + t * dy - py
    return math.sqrt(ex * ex + ey * ey)


def write_png(path, size, width, strokes):
    segs = segments(strokes)
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            d = min(distance(x + 0.5, y + 0.5, seg) for seg in segs)
            alpha = max(0.0, min(1.0, width / 2 + 0.5 - d))
            row += bytes([232, 232, 232, int(round(alpha * 255))])
        rows.append(bytes(row))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def main():
    os.makedirs(os.path.join(WEB3D, "decor"), exist_ok=True)
    for name, data in (("contours.json", contours()), ("forms.json", forms())):
        with open(os.path.join(WEB3D, name), "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False, separators=(",", ":"), sort_keys=True)
            f.write("\n")
    for name, draw in DECOR.items():
        width, strokes = draw
        write_png(os.path.join(WEB3D, "decor", name + ".png"), 128, width, strokes)
    return 0


if __name__ == "__main__":
    sys.exit(main())
