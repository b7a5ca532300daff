#!/usr/bin/env python3
"""Makes the application's 24 icon styles as .ico files (seven 32-bit images: 16, 24, 32, 48, 64, 128 and
256 pixels; the two largest stored as PNG, the others as bitmaps) from the product mark: a disc, a darker
inner disc and the bar that crosses it towards the lower right. The same drawing, in the first style, is the
product mark the views show, app/src/ui/shell/assets/branding/quorvane-icon.png (MARK_SIZE pixels, with its
smaller renderings beside it and the pixels of the first pages' two, written by `make-icons.py --mark PATH`); `make-icons.py --previews FOLDER` writes the
settings' preview of each style, "<key>.png" of PREVIEW_SIZE pixels. Only the Python standard library is used and the output holds no date, so running
it again gives the same bytes. Run it again after changing a style; the icons and the mark are checked in so
that a build needs no Python."""
import math
import os
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)
# The settings show each style at 56 logical pixels; drawn for two device pixels per pixel.
PREVIEW_SIZE = 112

# The mark's largest use is 84 logical pixels at the 125 % interface scale on a screen of three device pixels
# per pixel (315 pixels): drawn larger, every use only ever reduces it, which keeps the edges smooth.
MARK_SIZE = 384
# Smaller renderings beside it, "<name>-<size>.png": a view that draws the mark small reads the smallest one
# at least as large as it draws, not the whole large picture (reading and reducing 384 pixels took a tenth of
# the start-up's work up to the sign-in page). 68 and 79 are the start-up and sign-in pages' marks at the
# interface's and the screen's usual scale (72 and 84 pixels, 3 % inside each side), read as they are drawn,
# without a reduction.
MARK_RENDERINGS = (68, 79, 96, 192)
# Of those, the ones the start-up and sign-in pages draw as they are, also kept as their pixels alone,
# "<name>-<size>.argb" (what Qt's PNG reader gives: 32-bit words 0xAARRGGBB, not premultiplied, stored
# little-endian, rows from the top): the first pages read them without a decoder.
UNDECODED_RENDERINGS = (68, 79)

# key: (disc, inner disc, bar); the first is the mark's own colours.
STYLES = {
    "midnight": ("5b7cfa", "141722", "5b7cfa"),
    "ocean": ("1e88e5", "0b2239", "4fc3f7"),
    "violet": ("8e5cf7", "1b1230", "b794ff"),
    "ember": ("f4511e", "2a120b", "ffb74d"),
    "aurora": ("26c6a6", "0e1f2b", "8e7cf7"),
    "sunset": ("ff7043", "2b1530", "ffca28"),
    "forest": ("2e7d32", "0f1f12", "9ccc65"),
    "arctic": ("b3e5fc", "16323f", "ffffff"),
    "neon": ("00e5ff", "0a0a14", "ff2bd6"),
    "galaxy": ("5e35b1", "0c0820", "f48fb1"),
    "cyberpunk": ("fcee0a", "15101e", "00f0ff"),
    "retro": ("ff4fa3", "1d0b2e", "ffb300"),
    "sakura": ("f8bbd0", "3a1d2a", "ffffff"),
    "desert": ("d7a35b", "3b2614", "fff1d6"),
    "lava": ("ff3d00", "1a0a05", "ffd180"),
    "glacier": ("80deea", "0d2f3a", "e0f7fa"),
    "emerald": ("00a86b", "062417", "a7ffeb"),
    "gold": ("ffc107", "2b2108", "fff8e1"),
    "silver": ("b0bec5", "1f262b", "eceff1"),
    "rose": ("c2185b", "2a0715", "f8bbd0"),
    "prism": ("7c4dff", "111122", "00e5ff"),
    "midnight_blue": ("1a237e", "060b26", "7986cb"),
    "circuit": ("00c853", "0b1a10", "b9f6ca"),
    "carbon": ("455a64", "111416", "cfd8dc"),
}


def rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def coverage(distance):
    """Share of a pixel inside a shape whose signed distance (in pixels, negative inside) is given."""
    return min(1.0, max(0.0, 0.5 - distance))


def render(size, style):
    """Rows of straight RGBA pixels, top row first."""
    disc, inner, bar = (rgb(c) for c in style)
    centre = size / 2.0
    outer_r = size * 0.48
    inner_r = size * 0.30
    bar_half = size * 0.065
    bar_from = (centre, centre)
    bar_to = (size * 0.74, size * 0.74)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            r = math.hypot(px - centre, py - centre)
            # Distance to the bar's segment, a capsule.
            vx, vy = bar_to[0] - bar_from[0], bar_to[1] - bar_from[1]
            t = max(0.0, min(1.0, ((px - bar_from[0]) * vx + (py - bar_from[1]) * vy) / (vx * vx + vy * vy)))
            bar_d = math.hypot(px - (bar_from[0] + t * vx), py - (bar_from[1] + t * vy)) - bar_half
            layers = ((disc, coverage(r - outer_r)), (inner, coverage(r - inner_r)), (bar, coverage(bar_d) * coverage(r - outer_r)))
            colour = [0.0, 0.0, 0.0]
            alpha = 0.0
            for paint, a in layers:
                if a <= 0.0:
                    continue
                for i in range(3):
                    colour[i] = paint[i] * a + colour[i] * (1.0 - a)
                alpha = a + alpha * (1.0 - a)
            if alpha > 0.0:
                # The layers blend over transparent black: undo that to store straight colour.
                colour = [c / alpha for c in colour]
            row.append((*(min(255, round(c)) for c in colour), round(alpha * 255)))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def argb(rows):
    return b"".join(bytes((b, g, r, a)) for row in rows for (r, g, b, a) in row)


def bitmap(rows):
    """A 32-bit icon bitmap: the header says twice the height (colour then mask), rows bottom up in BGRA."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + colour + bytes(mask)


def ico(style):
    images = []
    for size in SIZES:
        rows = render(size, style)
        images.append((size, png(rows) if size >= 128 else bitmap(rows)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--mark":
        with open(sys.argv[2], "wb") as f:
            f.write(png(render(MARK_SIZE, STYLES["midnight"])))
        base, extension = os.path.splitext(sys.argv[2])
        for size in MARK_RENDERINGS:
            rows = render(size, STYLES["midnight"])
            with open("%s-%d%s" % (base, size, extension), "wb") as f:
                f.write(png(rows))
            if size in UNDECODED_RENDERINGS:
                with open("%s-%d.argb" % (base, size), "wb") as f:
                    f.write(argb(rows))
        return
    if len(sys.argv) == 3 and sys.argv[1] == "--previews":
        os.makedirs(sys.argv[2], exist_ok=True)
        for key, style in STYLES.items():
            with open(os.path.join(sys.argv[2], key + ".png"), "wb") as f:
                f.write(png(render(PREVIEW_SIZE, style)))
        return
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")
    os.makedirs(folder, exist_ok=True)
    for key, style in STYLES.items():
        with open(os.path.join(folder, key + ".ico"), "wb") as f:
            f.write(ico(style))


if __name__ == "__main__":
    main()
