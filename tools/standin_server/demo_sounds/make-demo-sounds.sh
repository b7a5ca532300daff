#!/usr/bin/env bash
# Makes the stand-in's demo sounds (spoken words shaped with sox): two soundboard sounds of camille and the
# entrance sound of noah. The OGG files are checked in; run again after changing a recipe.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
speak() { espeak-ng -v fr -s 150 -w "$work/$1.wav" "$2"; }
speak bravo "Bravo !"
speak tada "Ta-da !"
speak hello "Salut tout le monde"
sox "$work/bravo.wav" -r 22050 -c 1 "$here/bravo.ogg" reverb 30 norm -3
sox "$work/tada.wav" -r 22050 -c 1 "$here/tada.ogg" pitch 300 norm -3
sox "$work/hello.wav" -r 22050 -c 1 "$here/noah-entrance.ogg" norm -3
for f in "$here"/*.ogg; do printf '%s %s ms\n' "$(basename "$f")" "$(soxi -D "$f" | awk '{printf "%d", $1*1000}')"; done
