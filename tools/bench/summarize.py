#!/usr/bin/env python3
"""The compact table of a tools/bench/run sitting: each goal beside the figures of both renderers.

    tools/bench/summarize.py OUT_DIR

Reads what the sitting wrote in OUT_DIR (startup-<renderer>.txt, signed-in-<renderer>/readings.txt, parse.txt,
conversation.txt; the later start's as startup-<renderer>-kept.txt and signed-in-<renderer>-kept/) and prints one
Markdown table, each start-up and memory figure of a first start followed by the same figure of a later start
(cache folders kept), the load averages with it; a figure the sitting did not measure shows as "—". Nothing passes
or fails here.
"""
import pathlib
import re
import sys

out = pathlib.Path(sys.argv[1])
renderers = ("software", "gl")
loads = []


def read(path):
    try:
        return (out / path).read_text(errors="replace")
    except OSError:
        return ""


def startup(renderer, kept=""):
    text = read(f"startup-{renderer}{kept}.txt")
    figures = {}
    rows = {m.group(1).strip(): [c.strip() for c in m.group(2).split("|")]
            for m in re.finditer(r"^\|\s*([a-z /]+?)\s*\|(.*)\|\s*$", text, re.M)}
    floor, ratio = rows.get("floor"), rows.get("client / floor")
    if floor and ratio:
        client = rows.get("client")
        figures["complete"] = f"{ratio[2]} ({client[2]} ms, floor {floor[2]} ms)"
        figures["resident"] = f"{ratio[5]} MiB (PSS {ratio[4]}, private {ratio[6]})"
        figures["cpu"] = f"{client[3]} ms (floor {floor[3]})"
    if m := re.search(r"load average ([\d.]+ to [\d.]+)", text):
        loads.append(f"start-up {renderer}{kept}: {m.group(1)}")
    return figures


def signed_in(renderer, kept=""):
    text = read(f"signed-in-{renderer}{kept}/readings.txt")
    figures = {}
    steps = {m.group(1).strip(): m for m in re.finditer(
        r"^(.+?)\s+PSS\s+([\d.]+) MiB\s+resident\s+([\d.]+)\s+private\s+([\d.]+)\s+anonymous\s+([\d.]+)\s+load (\S+)",
        text, re.M)}
    # After the rest every reply of the room has come; the opening's reading may come before its messages.
    floor, room = steps.get("floor"), steps.get("Grande salle, after the rest") or steps.get("Grande salle open")
    if floor and room:
        over = [float(room.group(i)) - float(floor.group(i)) for i in (2, 3, 4)]
        figures["room memory"] = f"+{over[1]:.1f} MiB resident (PSS +{over[0]:.1f}, private +{over[2]:.1f})"
        loads.append(f"signed in {renderer}{kept}: {floor.group(6)} to {room.group(6)}")
    if (sign_in := steps.get("sign-in page")) and floor:
        figures["sign-in memory"] = f"+{float(sign_in.group(3)) - float(floor.group(3)):.1f} MiB resident"
    for name, key in (("hidden", "hidden"), ("shown and still", "shown")):
        if m := re.search(rf"^{name}: ([\d.]+) s of CPU over (\d+) s", text, re.M):
            figures[key] = f"{float(m.group(1)):.2f} s / {m.group(2)} s"
    if m := re.search(r"^opening Grande salle: settled (\d+) ms after the click \(first change (\d+) ms", text, re.M):
        figures["opening"] = f"{m.group(1)} ms (first change {m.group(2)} ms)"
        # The slowest opening beside the median, with the client's CPU and its wait for a core over it: which of
        # the client and the machine made it slow.
        if w := re.search(r"^opening Grande salle: .*?; the slowest (\d+) ms: CPU (\d+) ms, waiting for a core (\d+) ms",
                          text, re.M):
            figures["opening"] = (f"{m.group(1)} ms (first change {m.group(2)} ms; slowest {w.group(1)} ms: client CPU "
                                  f"{w.group(2)} ms, waiting for its core {w.group(3)} ms)")
    return figures


def offscreen():
    figures = {}
    text = read("conversation.txt")
    if m := re.search(r"scrolling at 120 px a frame: (\d+) frames, median ([\d.]+) ms, 95th percentile ([\d.]+) ms, "
                      r"longest ([\d.]+) ms, over 16.7 ms: (\d+)", text):
        figures["scroll"] = (f"{m.group(5)} of {m.group(1)} over 16.7 ms (median {m.group(2)}, 95th {m.group(3)}, "
                             f"longest {m.group(4)} ms)")
    if m := re.search(r"first frame of the list ([\d.]+) ms", text):
        figures["list"] = f"{m.group(1)} ms"
    parse = read("parse.txt")
    for key, label in (("poll", "rooms, 560"), ("page", "messages, page of 100")):
        if m := re.search(rf"^\|\s*{re.escape(label)}[^|]*\|([^|]*\|){{6}}\s*([\d.]+)\s*\|", parse, re.M):
            figures[key] = f"{m.group(2)} ms"
    for line in (text + parse).splitlines():
        if m := re.search(r"\(load ([\d. ]+)\)", line):
            loads.append(f"offscreen: {m.group(1)}")
            break
    return figures


up = {r: startup(r) for r in renderers}
signed = {r: signed_in(r) for r in renderers}
later_up = {r: startup(r, "-kept") for r in renderers}
later_signed = {r: signed_in(r, "-kept") for r in renderers}
off = offscreen()
dash = "—"


def later_memory(renderer, key):
    # The sitting measures a later start signed in under GL only: the software renderer reads nothing back from its
    # cache folder.
    if not later_signed[renderer] and renderer == "software":
        return "(GL only)"
    return later_signed[renderer].get(key, dash)


def both(name, goal, first, later):
    """A figure of the first start, then the same figure of a later start (each program's cache folder kept)."""
    return [(name, goal, *(first(r) for r in renderers)),
            ("… later start (cache kept)", goal, *(later(r) for r in renderers))]


rows = [
    *both("first complete sign-in frame, × the floor's", "≤ 1.1×",
          lambda r: up[r].get("complete", dash), lambda r: later_up[r].get("complete", dash)),
    *both("CPU to that frame", "",
          lambda r: up[r].get("cpu", dash), lambda r: later_up[r].get("cpu", dash)),
    *both("memory at the sign-in page, over the floor", "≤ +15 MiB resident",
          lambda r: up[r].get("resident", signed[r].get("sign-in memory", dash)),
          lambda r: later_up[r].get("resident", later_signed[r].get("sign-in memory", dash))),
    *both("signed in, 1,000 rooms, Grande salle (10,000) open, over the floor", "≤ +60 MiB",
          lambda r: signed[r].get("room memory", dash), lambda r: later_memory(r, "room memory")),
    *both("CPU signed in, window hidden", "≤ 0.15 s / 30 s",
          lambda r: signed[r].get("hidden", dash), lambda r: later_memory(r, "hidden")),
    *both("CPU signed in, shown and still", "≤ 0.3 s / 30 s",
          lambda r: signed[r].get("shown", dash), lambda r: later_memory(r, "shown")),
    *both("opening Grande salle, click to settled view", "≤ 100 ms",
          lambda r: signed[r].get("opening", dash), lambda r: later_memory(r, "opening")),
    ("scrolling it at 120 px a frame (offscreen)", "no frame over 16.7 ms", off.get("scroll", dash), "(software only)"),
    ("its list's first frame (offscreen)", "", off.get("list", dash), ""),
    ("a rooms poll of ~260 KB, interface thread (parse + records)", "", off.get("poll", dash), ""),
    ("a page of 100 messages, the same", "", off.get("page", dash), ""),
]
print("| figure | goal | software | llvmpipe GL |")
print("|---|---|---|---|")
for row in rows:
    print("| " + " | ".join(row) + " |")
print("load averages: " + ("; ".join(loads) if loads else dash))
