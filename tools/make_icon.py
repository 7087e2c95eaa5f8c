#!/usr/bin/env python3
"""Draws res/branchlet.ico: a blue rounded square with a white branch fork.

The picture is geometry, rendered at 16, 24, 32, 48 and 64 pixels with
4x4 supersampling, and stored as 32-bit BGRA bitmaps in one ICO file. The
output is deterministic, so the committed icon can be regenerated exactly:
    python3 tools/make_icon.py
"""
import math
import os
import struct

SIZES = (16, 24, 32, 48, 64)
BLUE = (0x1F, 0x6F, 0xD6)
WHITE = (0xFF, 0xFF, 0xFF)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def sample(x, y):
    """Colour and coverage at a point of the unit square (y grows downwards)."""
    # Rounded square background.
    r = 0.2
    cx = min(max(x, r + 0.04), 0.96 - r)
    cy = min(max(y, r + 0.04), 0.96 - r)
    if math.hypot(x - cx, y - cy) > r:
        return None
    # The branch: a trunk, a fork to the right, three nodes.
    w = 0.055
    trunk = seg_dist(x, y, 0.36, 0.22, 0.36, 0.78)
    fork = min(seg_dist(x, y, 0.36, 0.62, 0.64, 0.42), seg_dist(x, y, 0.64, 0.42, 0.64, 0.30))
    nodes = min(math.hypot(x - 0.36, y - 0.22), math.hypot(x - 0.36, y - 0.78), math.hypot(x - 0.64, y - 0.30))
    if min(trunk, fork) < w or nodes < 0.10:
        return WHITE
    return BLUE


def render(size):
    n = 4
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(n):
                for sx in range(n):
                    c = sample((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits:
                row.append(tuple(round(a / hits) for a in acc) + (round(255 * hits / (n * n)),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def bitmap(size):
    rows = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    mask = b"".join(
        bytes(
            sum(0x80 >> (i % 8) for i in range(byte * 8, min(byte * 8 + 8, size)) if row[i][3] == 0)
            for byte in range(mask_row)
        )
        for row in reversed(rows)
    )
    return header + pixels + mask


def main():
    images = [bitmap(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res", "branchlet.ico")
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
