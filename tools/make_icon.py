#!/usr/bin/env python3
"""Draws res/branchlet.ico: a blue rounded square with a white branch fork.

The picture is geometry, rendered at 16, 24, 32, 48 and 64 pixels with
4x4 supersampling, and stored as 32-bit RGBA PNG images in one ICO file
(Windows reads PNG icon images since Vista; they take a tenth of the room
of bitmaps, and every pixel, alpha included, is the same). The output is
deterministic, so the committed icon can be regenerated exactly:
    python3 tools/make_icon.py
and checked (bytes and decoded pixels against the drawing):
    python3 tools/make_icon.py --check
"""
import math
import os
import struct
import sys
import zlib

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


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered(kind, row, prev):
    """One PNG filter (0 none, 1 sub, 2 up, 3 average, 4 Paeth) of a row of RGBA bytes."""
    out = bytearray()
    for i, x in enumerate(row):
        a = row[i - 4] if i >= 4 else 0
        b = prev[i]
        c = prev[i - 4] if i >= 4 else 0
        predictor = (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]
        out.append((x - predictor) & 0xFF)
    return bytes(out)


def png(size):
    rows = [bytes(v for pixel in row for v in pixel) for row in render(size)]
    # Each row with the filter whose output is smallest by the usual
    # measure (sum of bytes read as signed); then the whole image with
    # each single filter; the smallest compressed stream wins.
    candidates = []
    for choice in ("adaptive", 0, 1, 2, 3, 4):
        prev = bytes(len(rows[0]))
        raw = bytearray()
        for row in rows:
            kinds = range(5) if choice == "adaptive" else (choice,)
            best = min(((sum(min(v, 256 - v) for v in filtered(k, row, prev)), k) for k in kinds))[1]
            raw += bytes((best,)) + filtered(best, row, prev)
            prev = row
        candidates.append(zlib.compress(bytes(raw), 9))
    data = min(candidates, key=len)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def icon():
    images = [png(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def decode_png(data):
    """The RGBA rows of one of our PNG images (8-bit RGBA, one IDAT)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 6)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev = [], bytes(stride)
    for y in range(len(raw) // (stride + 1)):
        kind, line = raw[y * (stride + 1)], raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)]
        row = bytearray()
        for i, x in enumerate(line):
            a = row[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            row.append((x + (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]) & 0xFF)
        rows.append(bytes(row))
        prev = bytes(row)
    return rows


def check(path):
    """The committed icon is this script's output, and its pixels are the drawing."""
    with open(path, "rb") as f:
        committed = f.read()
    _, _, count = struct.unpack("<HHH", committed[:6])
    for k in range(count):
        w, _, _, _, _, _, length, offset = struct.unpack("<BBBBHHII", committed[6 + 16 * k:22 + 16 * k])
        expected = [bytes(v for pixel in row for v in pixel) for row in render(SIZES[k])]
        if (w or 256) != SIZES[k] or decode_png(committed[offset:offset + length]) != expected:
            print(f"{path}: image {k} ({SIZES[k]} px) differs from the drawing", file=sys.stderr)
            return 1
    if committed != icon():
        print(f"{path} differs from what tools/make_icon.py writes", file=sys.stderr)
        return 1
    return 0


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res", "branchlet.ico")
    if sys.argv[1:] == ["--check"]:
        return check(path)
    with open(path, "wb") as f:
        f.write(icon())
    return 0


if __name__ == "__main__":
    sys.exit(main())
