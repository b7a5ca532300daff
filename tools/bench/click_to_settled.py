#!/usr/bin/env python3
"""Times a view's opening on an X display: from a click to the screen's region showing the view it settles on.

    click_to_settled.py DISPLAY X Y LEFT TOP WIDTH HEIGHT [QUIET_MS] [MOST_S] [--away AX AY] [--again X2 Y2]
                        [--runs N] [--shown] [--pid PID]

A warm-up opening comes first: the pointer moves to (X, Y), the region is let settle from the hover, the button
is pressed and released (XTest), and the region is read until it has not changed for QUIET_MS milliseconds (3000
by default: longer than a view's first, empty frame waits for its contents). What it then shows is the
reference: the settled view. With --away, each of N timed openings (5 by default) clicks (AX, AY) first to leave
the view (another room, say), waits until the region has settled on something else, then clicks (X2, Y2) (the
same view's entry where it is shown then; X Y by default) and reads the region until it shows the reference
again. So an empty view, or a list still being filled, is not taken for the settled one. --shown leaves the
warm-up out: the view is already shown and settled, and the region as it is is the reference.

The region is read as fast as the X server gives it (through shared memory when the server offers it), in bands
of 8 rows: a reading matches the reference when at most 2 of its bands differ (a text caret's blink, a clock's
minute). Prints one line: the milliseconds from the click to the settled view, to the first change, the number of
changes and the reading's period, which bounds the precision (a view is seen settled at most one period after
it is drawn). With --away the line gives the median of the timed openings, then each of them and the warm-up's
(the first opening in the process, timed to its last change before the quiet).

--pid names the program drawing the view: each timed opening then also gives the CPU time its threads used from
the click to the settle, and the time they spent ready to run but waiting for a core (the kernel's scheduler
statistics, /proc/PID/task/*/schedstat), and the line ends with the slowest opening's. A program pinned to one
core shows some wait in every opening (its threads wait for each other there); an opening slower than the rest
with the same CPU and a much longer wait was the machine's (another process on the program's core), not the
program's. A benchmark's tool, run by signed_in_memory.sh; nothing here passes or fails.
"""
import ctypes
import hashlib
import os
import sys
import time

args = sys.argv[1:]


def option(name, count):
    if name not in args:
        return None
    at = args.index(name)
    values = args[at + 1:at + 1 + count]
    del args[at:at + 1 + count]
    return values


away = option("--away", 2)
again = option("--again", 2)
runs_given = option("--runs", 1)
pid_given = option("--pid", 1)
shown = "--shown" in args
if shown:
    args.remove("--shown")
display_name, x, y, left, top, width, height = args[0], *(int(v) for v in args[1:7])
quiet = (int(args[7]) if len(args) > 7 else 3000) / 1000
most = float(args[8]) if len(args) > 8 else 10.0
away = tuple(int(v) for v in away) if away else None
again = tuple(int(v) for v in again) if again else (x, y)
runs = int(runs_given[0]) if runs_given else 5
pid = int(pid_given[0]) if pid_given else None
BAND = 8
TOLERATED_BANDS = 2

xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
libc = ctypes.CDLL(None, use_errno=True)
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XDefaultScreen.argtypes = [ctypes.c_void_p]
xlib.XDefaultVisual.restype = ctypes.c_void_p
xlib.XDefaultVisual.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XDefaultDepth.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XGetImage.restype = ctypes.c_void_p
xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
xlib.XFree.argtypes = [ctypes.c_void_p]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
libc.shmget.restype = ctypes.c_int
libc.shmget.argtypes = [ctypes.c_int, ctypes.c_size_t, ctypes.c_int]
libc.shmat.restype = ctypes.c_void_p
libc.shmat.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
libc.shmctl.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class ShmSegmentInfo(ctypes.Structure):
    _fields_ = [("shmseg", ctypes.c_ulong), ("shmid", ctypes.c_int), ("shmaddr", ctypes.c_void_p),
                ("readOnly", ctypes.c_int)]


d = xlib.XOpenDisplay(display_name.encode())
if not d:
    sys.exit(f"click_to_settled: cannot open display {display_name}")
root = xlib.XDefaultRootWindow(d)
ALL_PLANES = 0xffffffff
Z_PIXMAP = 2


def shared_reader():
    """A reader through the MIT-SHM extension (the pixels are copied into a shared segment, not sent over the
    socket: several times faster for a large region), or None when the server does not offer it."""
    try:
        xext = ctypes.cdll.LoadLibrary("libXext.so.6")
    except OSError:
        return None
    xext.XShmQueryExtension.argtypes = [ctypes.c_void_p]
    xext.XShmCreateImage.restype = ctypes.c_void_p
    xext.XShmCreateImage.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_void_p,
                                     ctypes.POINTER(ShmSegmentInfo), ctypes.c_uint, ctypes.c_uint]
    xext.XShmAttach.argtypes = [ctypes.c_void_p, ctypes.POINTER(ShmSegmentInfo)]
    xext.XShmGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_ulong]
    if not xext.XShmQueryExtension(d):
        return None
    screen = xlib.XDefaultScreen(d)
    info = ShmSegmentInfo()
    pointer = xext.XShmCreateImage(d, xlib.XDefaultVisual(d, screen), xlib.XDefaultDepth(d, screen), Z_PIXMAP, None,
                                   ctypes.byref(info), width, height)
    if not pointer:
        return None
    image = ctypes.cast(pointer, ctypes.POINTER(XImage)).contents
    size = image.bytes_per_line * height
    info.shmid = libc.shmget(0, size, 0o1600)  # IPC_PRIVATE, IPC_CREAT | 0600
    if info.shmid < 0:
        return None
    info.shmaddr = libc.shmat(info.shmid, None, 0)
    info.readOnly = 0
    image.data = info.shmaddr
    attached = xext.XShmAttach(d, ctypes.byref(info))
    xlib.XSync(d, 0)
    libc.shmctl(info.shmid, 0, None)  # IPC_RMID: the segment goes when both sides have detached
    if not attached:
        return None
    stride = image.bytes_per_line

    def read():
        xext.XShmGetImage(d, root, pointer, left, top, ALL_PLANES)
        return ctypes.string_at(info.shmaddr, size), stride
    read.keep = (info, image)
    return read


def socket_reader():
    def read():
        pointer = xlib.XGetImage(d, root, left, top, width, height, ALL_PLANES, Z_PIXMAP)
        image = ctypes.cast(pointer, ctypes.POINTER(XImage)).contents
        pixels = ctypes.string_at(image.data, image.bytes_per_line * height)
        stride = image.bytes_per_line
        # What XDestroyImage does for an image of the server's: its pixels, then itself.
        xlib.XFree(image.data)
        xlib.XFree(pointer)
        return pixels, stride
    return read


read_pixels = shared_reader() or socket_reader()


def region():
    """The region's bands, each as a digest."""
    pixels, stride = read_pixels()
    view = memoryview(pixels)
    return tuple(hashlib.sha1(view[row * stride:min(row + BAND, height) * stride]).digest()
                 for row in range(0, height, BAND))


def matches(reading, reference):
    return sum(a != b for a, b in zip(reading, reference)) <= TOLERATED_BANDS


def region_readings(start, last, changes):
    """Reads the region over and over; yields each reading's time, the reading, whether it changed and the count
    so far, recording the time of every change in `changes`."""
    count = 0
    while True:
        now = time.monotonic() - start
        current = region()
        count += 1
        changed = current != last
        if changed:
            last = current
            changes.append(now)
        yield now, current, changed, count


def settle(start, last, changes, wait_for_change, quiet_s):
    """Reads the region until it has not changed for `quiet_s` (after a first change, when waiting for one); returns
    the last change's time, the number of readings and the last reading."""
    last_change = None
    for now, current, changed, count in region_readings(start, last, changes):
        if changed:
            last_change = now
        if last_change is None and wait_for_change:
            done = now > most
        else:
            done = now - (last_change or 0) > quiet_s or now > most
        if done:
            return last_change, count, current


def until_reference(start, last, changes, reference):
    """Reads the region until it matches the reference; returns that reading's time (None past `most`) and the
    number of readings."""
    for now, current, _, count in region_readings(start, last, changes):
        if matches(current, reference):
            return now, count
        if now > most:
            return None, count


def hover(px, py):
    """Moves the pointer and lets the region settle from the hover; returns the settled reading."""
    xtst.XTestFakeMotionEvent(d, -1, px, py, 0)
    xlib.XSync(d, 0)
    _, _, settled = settle(time.monotonic(), region(), [], False, 0.4)
    return settled


def click():
    xtst.XTestFakeButtonEvent(d, 1, 1, 0)
    xtst.XTestFakeButtonEvent(d, 1, 0, 0)
    xlib.XSync(d, 0)
    return time.monotonic()


def program_times():
    """The time the program's threads have run and have waited for a core so far, in milliseconds (0, 0 without
    --pid). A thread that ends during an opening takes its time with it: the figures are a floor then."""
    if pid is None:
        return 0.0, 0.0
    ran = waited = 0
    try:
        threads = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0.0, 0.0
    for thread in threads:
        try:
            with open(f"/proc/{pid}/task/{thread}/schedstat") as stats:
                fields = stats.read().split()
            ran += int(fields[0])
            waited += int(fields[1])
        except (OSError, IndexError, ValueError):
            continue
    return ran / 1e6, waited / 1e6


def line(settled_ms, first_ms, changes, period_ms, more=""):
    return (f"settled {settled_ms:.0f} ms after the click (first change {first_ms:.0f} ms, {changes} changes, "
            f"a reading every {period_ms:.0f} ms{more})")


warm = None
if shown:
    reference = hover(*again)
else:
    # The warm-up: an opening settled at its last change before the long quiet; its view is the reference.
    before = hover(x, y)
    changes = []
    start = click()
    warm_settled, readings, reference = settle(start, before, changes, True, quiet)
    warm_period = (time.monotonic() - start) * 1000 / readings
    if warm_settled is None:
        print(f"no change within {most:.0f} s")
        sys.exit(0)
    warm = line(warm_settled * 1000, changes[0] * 1000, len(changes), warm_period)
    if not away:
        print(warm)
        sys.exit(0)

timed = []
for _ in range(runs):
    hover(*away)
    left_at = click()
    settle(left_at, region(), [], True, 1.0)
    before = hover(*again)
    if matches(before, reference):
        sys.exit("click_to_settled: leaving the view did not change the region; check --away")
    changes = []
    ran, waited = program_times()
    start = click()
    settled, readings = until_reference(start, before, changes, reference)
    period = (time.monotonic() - start) * 1000 / readings
    ran_after, waited_after = program_times()
    if settled is not None:
        timed.append((settled * 1000, changes[0] * 1000, len(changes), period, ran_after - ran,
                      waited_after - waited))
if not timed:
    print(f"no timed opening reached the settled view within {most:.0f} s" + (f"; the warm-up: {warm}" if warm else ""))
    sys.exit(0)
median = sorted(timed)[len(timed) // 2]
each = " ".join(f"{t[0]:.0f}" for t in timed)
more = f"; median of {len(timed)} openings: {each} ms, periods {min(t[3] for t in timed):.0f}–{max(t[3] for t in timed):.0f} ms"
if pid is not None:
    more += (f"; the program's CPU {' '.join(f'{t[4]:.0f}' for t in timed)} ms, waiting for a core "
             f"{' '.join(f'{t[5]:.0f}' for t in timed)} ms")
    slowest = max(timed)
    more += f"; the slowest {slowest[0]:.0f} ms: CPU {slowest[4]:.0f} ms, waiting for a core {slowest[5]:.0f} ms"
if warm:
    more += f"; the warm-up {warm_settled * 1000:.0f} ms to its last change, a reading every {warm_period:.0f} ms"
print(line(*median[:4], more=more))
