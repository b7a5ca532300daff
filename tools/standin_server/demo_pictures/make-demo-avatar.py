#!/usr/bin/env python3
# Draws noah's demo avatar (noah-avatar.png): a 128-pixel square with a diagonal coral-to-violet gradient
# and a pale disc, written as a plain PNG with the standard library only.
import struct, zlib

SIZE = 128

def pixel(x, y):
    t = (x + y) / (2 * (SIZE - 1))
    r = int(241 + (181 - 241) * t)
    g = int(119 + (155 - 119) * t)
    b = int(119 + (255 - 119) * t)
    dx, dy = x - SIZE * 0.5, y - SIZE * 0.42
    if dx * dx + dy * dy < (SIZE * 0.2) ** 2:
        return (250, 246, 240)
    dy = y - SIZE * 0.95
    if dx * dx + dy * dy < (SIZE * 0.38) ** 2:
        return (250, 246, 240)
    return (r, g, b)

rows = b"".join(b"\x00" + bytes(c for x in range(SIZE) for c in pixel(x, y)) for y in range(SIZE))

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)) \
    + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
with open("noah-avatar.png", "wb") as f:
    f.write(png)
