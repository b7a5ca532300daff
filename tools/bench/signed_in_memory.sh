#!/bin/sh
# Memory signed in with many rooms: starts a private X server and the stand-in seeded with 1,000 groups of the
# demo member camille (one of them, "Grande salle", holding 10,000 messages), runs the floor
# (quorvane_bench_floor) for its PSS, then the client with a fresh profile, signs in with xdotool, opens the
# private conversations, then "Grande salle", and reads /proc/PID/smaps_rollup at each step once the screen has
# settled. Prints the figures and the difference to the floor. Run by hand (docs/architecture.md); never a test.
#
#   tools/bench/signed_in_memory.sh [--kept-cache] BUILD_DIR PORT DISPLAY_NUMBER [OUT_DIR]
#
# By default both programs start with a fresh profile, a first start ever. --kept-cache (or
# QUORVANE_BENCH_KEPT_CACHE=1) measures a member's usual start instead: each program first runs once with a cache
# folder of its own (the floor until it settles; the client against a stand-in of its own, signed in, through every
# view the steps below draw, so that every GL program they use is linked and compiled once), then the measured run
# starts with a fresh profile except that cache folder (XDG_CACHE_HOME: Qt's program binaries, Mesa's compiled
# shaders, fontconfig's) and against a freshly seeded stand-in, as the first start does. Either way cache.txt
# then says what each cache folder holds and how much of it the measured run read and wrote.
#
# The room's first opening is timed from the click to its settled view (click_to_settled.py). Then, with the room
# open, the CPU time the client uses shown and still, and with its window hidden (unmapped, as a minimised window
# is), each printed per 30 s beside the window's total and kept per thread in threads.txt; last, seven openings of
# the room from another one (QUORVANE_BENCH_OPENINGS sets how many: more show how often a slow one comes), each
# timed until the room's messages show as they settled the first time, with the client's CPU over each and the
# time its threads waited for their core. QUORVANE_BENCH_RENDERER=gl draws with OpenGL through Mesa's
# llvmpipe instead of the software scene graph. The stand-in answers "messages" with the whole room. Every
# reading carries the machine's load average: the figures move with it.
#
# The rest windows hold whole periods of what the client does at rest, so that one sitting reads what several do:
# shown, 96 s (QUORVANE_BENCH_SHOWN_SECONDS) is twelve refreshes of the open room and six full refreshes; hidden,
# 120 s (QUORVANE_BENCH_HIDDEN_SECONDS) is one full refresh and four of the room's. A window of 30 s held one or two
# full refreshes, and its figure moved by half with that alone. QUORVANE_BENCH_REST_SECONDS sets both.
#
# The client must be built against http://127.0.0.1:PORT/ (QUORVANE_SERVER_BASE). Coordinates below are those
# of the client's window on a 1400×900 screen without a window manager.
set -eu
keptCache=${QUORVANE_BENCH_KEPT_CACHE:-0}
if [ "${1:-}" = --kept-cache ]; then
  keptCache=1
  shift
fi
build=$1
port=$2
display=":$3"
out=${4:-bench-out/signed-in}
rooms=${QUORVANE_BENCH_ROOMS:-1000}
messages=${QUORVANE_BENCH_MESSAGES:-10000}
core=${QUORVANE_BENCH_CORE:-3}
renderer=${QUORVANE_BENCH_RENDERER:-software}
shownRest=${QUORVANE_BENCH_SHOWN_SECONDS:-${QUORVANE_BENCH_REST_SECONDS:-96}}
hiddenRest=${QUORVANE_BENCH_HIDDEN_SECONDS:-${QUORVANE_BENCH_REST_SECONDS:-120}}
openings=${QUORVANE_BENCH_OPENINGS:-7}
# Every core but the client's, for the programs around it (the X server, the stand-in, the reader of the screen):
# they wake at each of its frames and replies, and on its core they would take turns with it.
aside=$(seq 0 $(($(nproc) - 1)) | grep -vx "$core" | paste -sd, -)
mkdir -p "$out"
work=$(mktemp -d)
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# neighbours: the other programs pinned to the client's core and to it alone (another bench's client, server or
# harness), as "PID NAME" words; kernel threads are left out. Neither side can move to a free core, so their work
# lands in the client's openings and rests.
neighbours() {
  awk -v core="$core" -v own="$client" '/^Name:/ {name = $2} /^Pid:/ {pid = $2} /^PPid:/ {parent = $2}
    /^Cpus_allowed_list:/ {if ($2 == core && parent != 2 && pid != 2 && pid != own) printf "%s %s, ", pid, name}' \
    /proc/[0-9]*/status 2>/dev/null | sed 's/, $//'
}

# settled REGION: waits until the hash of the screen's region (x y width height) stays the same over two
# seconds (at most 40 s), so that a blinking caret outside it does not count.
settled() {
  last=""
  same=0
  for _ in $(seq 40); do
    now=$(python3 - "$display" "$@" <<'PY'
import ctypes, hashlib, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                        ctypes.c_ulong, ctypes.c_int]
class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]
d = x.XOpenDisplay(sys.argv[1].encode())
left, top, width, height = (int(v) for v in sys.argv[2:6])
image = ctypes.cast(x.XGetImage(d, x.XDefaultRootWindow(d), left, top, width, height, 0xffffffff, 2),
                    ctypes.POINTER(XImage)).contents
print(hashlib.sha1(ctypes.string_at(image.data, image.bytes_per_line * height)).hexdigest())
PY
)
    if [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ "$same" -ge 2 ] && return 0
    else
      same=0
    fi
    last=$now
    sleep 1
  done
  echo "signed_in_memory: the screen did not settle" >&2
}

# reading NAME PID: one line of the table, from smaps_rollup.
reading() {
  awk -v name="$1" '/^Rss:/{r=$2} /^Pss:/{p=$2} /^Private_(Clean|Dirty):/{v+=$2} /^Anonymous:/{a=$2}
    END{printf "%-28s PSS %7.1f MiB  resident %7.1f  private %7.1f  anonymous %7.1f  load %s\n", name, p/1024, r/1024, v/1024,
    a/1024, load}' load="$(cut -d' ' -f1 /proc/loadavg)" "/proc/$2/smaps_rollup" | tee -a "$out/readings.txt"
}

# cpu_ticks PID: user + system clock ticks of the process so far, all its threads.
cpu_ticks() {
  awk '{print $14 + $15}' "/proc/$1/stat"
}

# thread_ticks PID: one line per thread, "name<TAB>ticks" (user + system so far).
thread_ticks() {
  for stat in /proc/"$1"/task/*/stat; do
    sed -n 's/^[0-9]* (\(.*\)) [A-Za-z] \(.*\)$/\1\t\2/p' "$stat" 2>/dev/null | awk -F'\t' '{split($2, f, " "); print $1 "\t" f[11] + f[12]}'
  done
}

# at_rest NAME PID SECONDS: the CPU seconds the process uses over the next SECONDS, printed per 30 s (what the goals
# count) with the window's total; the ticks of each thread (summed by name) go to threads.txt.
at_rest() {
  thread_ticks "$2" >"$work/threads-before"
  loadBefore=$(cut -d' ' -f1 /proc/loadavg)
  before=$(cpu_ticks "$2")
  sleep "$3"
  after=$(cpu_ticks "$2")
  thread_ticks "$2" >"$work/threads-after"
  ticks=$((after - before))
  hz=$(getconf CLK_TCK)
  awk -v name="$1" -v t="$ticks" -v s="$3" -v hz="$hz" -v l0="$loadBefore" -v l1="$(cut -d' ' -f1 /proc/loadavg)" \
    'BEGIN {printf "%s: %.2f s of CPU over 30 s, the mean of %d s (%.2f s in all), load %s to %s\n", name, t * 30 / s / hz, s, t / hz, l0, l1}' \
    | tee -a "$out/readings.txt"
  { echo "$1, ticks of 1/$hz s over $3 s by thread name:"
    awk -F'\t' 'NR == FNR {before[$1] += $2; next} {after[$1] += $2} END {for (n in after) if (after[n] - before[n] > 0) printf "%7d  %s\n", after[n] - before[n], n}' \
      "$work/threads-before" "$work/threads-after" | sort -rn
  } >>"$out/threads.txt"
}

# shot NAME: the screen at this step, so that a click that missed shows (the readings alone do not tell).
shot() {
  tool="$build/app/src/ui/foundation/screenshot/quorvane_screenshot"
  if [ -x "$tool" ]; then
    QT_QPA_PLATFORM=xcb "$tool" --grab-screen --out "$out/$1.png" >/dev/null 2>&1 || true
  fi
}

# profile DIR [CACHE]: the environment of a fresh profile in DIR, with CACHE as its cache folder if given.
profile() {
  mkdir -p "$1/runtime" && chmod 700 "$1/runtime"
  echo "HOME=$1 XDG_CONFIG_HOME=$1/config XDG_DATA_HOME=$1/data XDG_CACHE_HOME=${2:-$1/cache} XDG_RUNTIME_DIR=$1/runtime"
}

# standin DATA_DIR LOG: a stand-in freshly seeded in DATA_DIR, listening on the port; its process in $standinPid.
standin() {
  taskset -c "$aside" "$build/tools/standin_server/quorvane_standin" --data "$1" --port "$port" --seed demo \
    --demo-password bench-camille --demo-password bench-noah --bulk-rooms "$rooms" --bulk-messages "$messages" \
    --no-server-workspaces --whole-room-messages >"$2" 2>&1 &
  standinPid=$!
  pids="$pids $standinPid"
  for _ in $(seq 200); do grep -q listening "$2" && break; sleep 0.1; done
}

# stop PID: ends a program this script started, and waits until it has.
stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# sign_in: from the settled sign-in page to the first room, signed in, the first sign-in's "what's new" closed.
sign_in() {
  xdotool mousemove 700 437 click 1 sleep 0.3 type --delay 10 camille@demo.quorvane.example
  xdotool key Tab sleep 0.3 type --delay 10 bench-camille
  xdotool key Return
  sleep 3
  settled 400 210 900 520
  xdotool key Escape # the "what's new" dialogue of a first sign-in
  sleep 1
  settled 400 210 900 520
}

# cache_report NAME DIR: what a program's cache folder holds, by its first-level folder, and how many of those files
# the measured run read and wrote (their access and modification times against the run's start; the warm-up's
# access times are set back first, so that the access time moves at the first read); each file in cache-files.txt.
cache_report() {
  if [ -z "$(find "$2" -type f 2>/dev/null | head -1)" ]; then
    echo "$1: nothing in its cache folder" | tee -a "$out/cache.txt"
    return
  fi
  find "$2" -type f -printf '%P\t%s\t%A@\t%T@\n' | sort | awk -F'\t' -v name="$1" -v from="$measuredFrom" -v files="$out/cache-files.txt" '
    {top = $1; sub(/\/.*/, "", top); count[top]++; bytes[top] += $2
     what = $4 > from ? "written" : $3 > from ? "read" : "not read"
     if (what == "written") written[top]++; else if (what == "read") read[top]++
     printf "%s  %9d bytes  %-8s  %s\n", name, $2, what, $1 >>files}
    END {for (t in count) printf "%s, %s: %d files, %.2f MiB; the measured run read %d of them and wrote %d\n",
      name, t, count[t], bytes[t] / 1048576, read[t], written[t]}' | sort | tee -a "$out/cache.txt"
}

: > "$out/readings.txt"
: > "$out/threads.txt"
: > "$out/cache.txt"
: > "$out/cache-files.txt"
taskset -c "$aside" Xvfb "$display" -screen 0 1400x900x24 -br -nolisten tcp >/dev/null 2>&1 &
pids="$pids $!"
sleep 1

export DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_MEDIA_BACKEND=gstreamer
if [ "$renderer" = gl ]; then
  export QSG_RHI_BACKEND=opengl LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
else
  export QT_QUICK_BACKEND=software
fi

floorCache=$work/floor/cache
clientCache=$work/client/cache
if [ "$keptCache" = 1 ]; then
  # A member's usual start: every cache the measured steps need written by an earlier start of the same program.
  floorCache=$work/floor-cache
  clientCache=$work/client-cache
  mkdir -p "$floorCache" "$clientCache"
  echo "warm-up: the floor, then the client through every step, each with its own cache folder, load $(cut -d' ' -f1 /proc/loadavg)" \
    | tee -a "$out/readings.txt"
  # shellcheck disable=SC2046  # the profile's variables are words
  env $(profile "$work/floor-warm-up" "$floorCache") taskset -c "$core" "$build/tools/bench/quorvane_bench_floor" &
  warm=$!
  pids="$pids $warm"
  sleep 2
  settled 0 0 1400 900
  sleep 1
  stop "$warm"
  # Its own stand-in: what the warm-up's member reads and marks stays out of the measured run's.
  standin "$work/standin-warm-up" "$out/standin-warm-up.log"
  # shellcheck disable=SC2046
  env $(profile "$work/client-warm-up" "$clientCache") taskset -c "$core" "$build/bin/quorvane_native" \
    >"$out/client-warm-up.log" 2>&1 &
  warm=$!
  pids="$pids $warm"
  sleep 2
  settled 60 150 1280 640
  sign_in
  xdotool mousemove 95 247 click 1
  sleep 2
  settled 150 160 1160 640
  xdotool mousemove 400 515 click 1
  sleep 2
  settled 400 210 900 520
  xdotool mousemove 260 233 click 1
  sleep 2
  settled 400 210 900 520
  xdotool mousemove 260 180 click 1
  sleep 2
  settled 400 210 900 520
  sleep 2 # Mesa writes its cache from a thread of its own
  stop "$warm"
  stop "$standinPid"
  find "$floorCache" "$clientCache" -type f -exec touch -a -d '2000-01-01' {} +
  echo "warm-up done: $(find "$floorCache" -type f | wc -l) files in the floor's cache folder, $(find "$clientCache" -type f | wc -l) in the client's" \
    | tee -a "$out/readings.txt"
fi
measuredFrom=$(date +%s.%N)

start=$(date +%s.%N)
standin "$work/standin" "$out/standin.log"
echo "stand-in seeded and listening after $(echo "$(date +%s.%N) - $start" | bc) s" | tee -a "$out/readings.txt"

if [ "$keptCache" = 1 ]; then
  echo "renderer $renderer, cache folders kept from the warm-up (a later start)" | tee -a "$out/readings.txt"
else
  echo "renderer $renderer" | tee -a "$out/readings.txt"
fi
# shellcheck disable=SC2046  # the profile's variables are words
env $(profile "$work/floor" "$floorCache") taskset -c "$core" "$build/tools/bench/quorvane_bench_floor" &
floor=$!
pids="$pids $floor"
sleep 2
settled 0 0 1400 900
sleep 1
reading "floor" "$floor"
kill "$floor"

# shellcheck disable=SC2046
env $(profile "$work/client" "$clientCache") taskset -c "$core" "$build/bin/quorvane_native" >"$out/client.log" 2>&1 &
client=$!
pids="$pids $client"
sleep 2
settled 60 150 1280 640
reading "sign-in page" "$client"
shot sign-in
sign_in
reading "signed in (first room)" "$client"
shot signed-in
xdotool mousemove 95 247 click 1 # private conversations: "Grande salle" first, its newest message the newest
sleep 2
settled 150 160 1160 640
reading "private conversations" "$client"
shot private-conversations
# The room's first opening in the process, from the click to the conversation's region showing the room's messages
# (its last change before 3 s without one), as the member sees it: request, reply, model, list and composer.
echo "first opening of Grande salle: $(taskset -c "$aside" python3 "$(dirname "$0")/click_to_settled.py" "$display" 400 515 400 210 900 520), load $(cut -d' ' -f1 /proc/loadavg)" \
  | tee -a "$out/readings.txt"
settled 400 210 900 520
reading "Grande salle open" "$client"
shot grande-salle
sleep 5
reading "Grande salle, 5 s later" "$client"
at_rest "shown and still" "$client" "$shownRest"
window=$(xdotool search --sync --onlyvisible --pid "$client" | head -1)
xdotool windowunmap "$window"
sleep 2
at_rest "hidden" "$client" "$hiddenRest"
xdotool windowmap "$window"
# The messages may reach the view after the opening's reading; by now every reply of the room has come and gone.
sleep 2
reading "Grande salle, after the rest" "$client"
awk '/^[0-9a-f]+-[0-9a-f]+ /{n=$6; if (n == "") n="[anonymous]"} /^Pss:/{s[n]+=$2}
  END{for (k in s) printf "%9.1f MiB  %s\n", s[k]/1024, k}' "/proc/$client/smaps" | sort -rn | head -12 >"$out/mappings.txt"
echo "largest mappings by PSS: $out/mappings.txt"
floorPss=$(awk '/^floor/{print $3}' "$out/readings.txt")
awk -v f="$floorPss" '/^Grande salle open/{printf "Grande salle open: floor + %.1f MiB PSS (goal: floor + 60)\n", $5 - f}' \
  "$out/readings.txt" | tee -a "$out/readings.txt"
floorRss=$(awk '/^floor/{print $6}' "$out/readings.txt")
awk -v f="$floorPss" -v r="$floorRss" '/^Grande salle, after the rest/{printf "after the rest: floor + %.1f MiB resident, + %.1f MiB PSS\n", $10 - r, $7 - f}' \
  "$out/readings.txt" | tee -a "$out/readings.txt"
sleep 2
settled 400 210 900 520
# Then the navigation pane's second room (another room: which one depends on the demo's latest messages) and
# "Grande salle" opened in turns, each opening of "Grande salle" timed from the click until its region shows the
# room's settled view again (last, so that these openings change none of the readings above). A slow one with the
# client's usual CPU and a long wait for its core was another process on that core, not the client.
echo "opening Grande salle: $(taskset -c "$aside" python3 "$(dirname "$0")/click_to_settled.py" "$display" 260 180 400 210 900 520 \
  --shown --away 260 233 --runs "$openings" --pid "$client"), load $(cut -d' ' -f1 /proc/loadavg)" | tee -a "$out/readings.txt"
others=$(neighbours)
echo "other programs pinned to core $core after the openings: ${others:-none}" | tee -a "$out/readings.txt"
shot grande-salle-again
cache_report "floor" "$floorCache"
cache_report "client" "$clientCache"
