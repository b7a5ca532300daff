#!/usr/bin/env python3
"""Clicks at a point of an X display and times how long the screen's region takes to settle.

    click_to_settled.py DISPLAY X Y LEFT TOP WIDTH HEIGHT [QUIET_MS] [MOST_S]

The pointer moves to (X, Y) first and the region is let settle from the hover; then the button is pressed and
released (XTest) and the region is read as fast as the server gives it. The view is settled at its last change
before QUIET_MS milliseconds without one (400 by default: shorter than a text caret's half blink, so a caret
blinking in the region does not count as the view still moving). Prints one line: the milliseconds from the click
to the settled view, to the first change, the number of changes and the reading's period. A benchmark's tool,
run by signed_in_memory.sh; nothing here passes or fails.
"""
import ctypes
import hashlib
import sys
import time

display_name, x, y, left, top, width, height = sys.argv[1], *(int(v) for v in sys.argv[2:8])
quiet = (int(sys.argv[8]) if len(sys.argv) > 8 else 400) / 1000
most = float(sys.argv[9]) if len(sys.argv) > 9 else 10.0

xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XGetImage.restype = ctypes.c_void_p
xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
xlib.XFree.argtypes = [ctypes.c_void_p]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


d = xlib.XOpenDisplay(display_name.encode())
if not d:
    sys.exit(f"click_to_settled: cannot open display {display_name}")
root = xlib.XDefaultRootWindow(d)


def region():
    pointer = xlib.XGetImage(d, root, left, top, width, height, 0xffffffff, 2)
    image = ctypes.cast(pointer, ctypes.POINTER(XImage)).contents
    digest = hashlib.sha1(ctypes.string_at(image.data, image.bytes_per_line * height)).digest()
    # What XDestroyImage does for an image of the server's: its pixels, then itself.
    xlib.XFree(image.data)
    xlib.XFree(pointer)
    return digest


def settle(start, last, changes, wait_for_change):
    """Reads the region until it has not changed for `quiet` (after a first change, when waiting for one); returns
    the last change's time, the number of readings and the last reading."""
    last_change = None
    readings = 0
    while True:
        now = time.monotonic() - start
        current = region()
        readings += 1
        if current != last:
            last = current
            last_change = now
            changes.append(now)
        if last_change is None and wait_for_change:
            done = now > most
        else:
            done = now - (last_change or 0) > quiet or now > most
        if done:
            return last_change, readings, last


xtst.XTestFakeMotionEvent(d, -1, x, y, 0)
xlib.XSync(d, 0)
before = region()
hover = time.monotonic()
_, _, before = settle(hover, before, [], False)

changes = []
xtst.XTestFakeButtonEvent(d, 1, 1, 0)
xtst.XTestFakeButtonEvent(d, 1, 0, 0)
xlib.XSync(d, 0)
start = time.monotonic()
settled, readings, _ = settle(start, before, changes, True)
elapsed = time.monotonic() - start
if settled is None:
    print(f"no change within {most:.0f} s")
else:
    print(f"settled {settled * 1000:.0f} ms after the click (first change {changes[0] * 1000:.0f} ms, "
          f"{len(changes)} changes, a reading every {elapsed * 1000 / readings:.0f} ms)")
