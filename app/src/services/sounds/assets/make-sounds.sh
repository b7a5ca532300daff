#!/usr/bin/env bash
# Makes the 15 built-in sounds (short mono 16-bit WAVs at 22,050 Hz) with sox. Run again after changing a
# recipe; the WAVs are checked in so that a build needs no sox.
set -euo pipefail
out="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/sounds"
mkdir -p "$out"

# tone FILE SECONDS FREQUENCY... : the notes one after another, each with a soft fade.
tone() {
  local file="$1" length="$2"; shift 2
  local parts=()
  for f in "$@"; do
    local part; part="$(mktemp --suffix=.wav)"
    sox -n -r 22050 -c 1 -b 16 "$part" synth "$length" sine "$f" fade q 0.01 "$length" 0.05 gain -8
    parts+=("$part")
  done
  sox "${parts[@]}" "$out/$file"
  rm -f "${parts[@]}"
}

tone notification-message.wav 0.12 880 1175
tone notification-private.wav 0.12 988 1319 1568
tone incoming-call.wav 0.25 660 880 660 880 0 0
tone notification-friend.wav 0.12 784 988 1175
tone notification-mention.wav 0.1 1319 1047 1319
tone voice-join.wav 0.1 523 784
tone voice-leave.wav 0.1 784 523
tone voice-mute.wav 0.08 440
tone voice-deafen.wav 0.08 330 262
tone camera-on.wav 0.08 698 1047
tone camera-off.wav 0.08 1047 698
tone screen-share-start.wav 0.09 587 740 880
tone screen-share-stop.wav 0.09 880 740 587
tone screen-viewer-join.wav 0.07 1175 1397
tone screen-viewer-leave.wav 0.07 1397 1175
