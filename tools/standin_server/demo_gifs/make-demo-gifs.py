#!/usr/bin/env python3
# Draws the stand-in's demo GIF catalogue: small two-frame animations (64 × 64) written with the standard
# library only. Codes stay 8 bits wide (a clear code every 126 pixels), so no real compression is needed.
import struct

SIZE = 64
PALETTE_BITS = 7  # 128 colours

def palette(base, accent):
    colours = []
    for i in range(128):
        t = i / 127
        colours.append(tuple(int(base[c] + (accent[c] - base[c]) * t) for c in range(3)))
    return colours

def frame_pixels(shape, phase):
    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            t = (x + y) / (2 * (SIZE - 1))
            value = int(t * 100)
            cx, cy = SIZE / 2, SIZE / 2 + (6 if phase else -6)
            dx, dy = x - cx, y - cy
            if shape == "disc" and dx * dx + dy * dy < (14 + 4 * phase) ** 2:
                value = 127
            elif shape == "ring" and 100 < dx * dx + dy * dy < 400 + 150 * phase:
                value = 127
            elif shape == "bars" and (x // 8 + phase) % 2 == 0 and 16 < y < 48:
                value = 127
            elif shape == "heart":
                hx, hy = abs(dx) / 16, -dy / 16
                if (hx * hx + hy * hy - 1) ** 3 - hx * hx * hy ** 3 < (0.05 if phase else -0.05):
                    value = 127
            elif shape == "stripes" and (x + y + phase * 8) % 16 < 8:
                value = 127
            elif shape == "rocket" and abs(dx) < 6 and -18 + phase * 4 < dy < 14:
                value = 127
            pixels.append(value)
    return pixels

def lzw(pixels):
    clear, end = 1 << PALETTE_BITS, (1 << PALETTE_BITS) + 1
    codes = []
    for i, p in enumerate(pixels):
        if i % 126 == 0:
            codes.append(clear)
        codes.append(p)
    codes.append(end)
    data = bytes(codes)  # every code is 8 bits wide
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return bytes([PALETTE_BITS]) + blocks + b"\x00"

def gif(shape, base, accent):
    out = b"GIF89a" + struct.pack("<HHBBB", SIZE, SIZE, 0xF0 | (PALETTE_BITS - 1), 0, 0)
    out += b"".join(bytes(c) for c in palette(base, accent))
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for phase in (0, 1):
        out += b"\x21\xF9\x04\x04" + struct.pack("<H", 40) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        out += lzw(frame_pixels(shape, phase))
    return out + b"\x3B"

GIFS = {
    "chat-danse": ("disc", (40, 44, 90), (255, 200, 90)),
    "bravo": ("bars", (30, 90, 60), (250, 240, 120)),
    "coeur": ("heart", (60, 20, 40), (255, 90, 120)),
    "fou-rire": ("ring", (80, 40, 110), (255, 230, 120)),
    "cafe": ("stripes", (70, 45, 30), (230, 200, 160)),
    "decollage": ("rocket", (10, 20, 60), (255, 150, 60)),
}
for name, (shape, base, accent) in GIFS.items():
    with open(name + ".gif", "wb") as f:
        f.write(gif(shape, base, accent))
