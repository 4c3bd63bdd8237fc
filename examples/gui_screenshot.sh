#!/usr/bin/env bash
# Takes the README's picture of real windows: the demo patch (BUILD/demo-patch.vyr, saved by
# `make demo`) and its sequencer's editor, shown by vyr --gui on an Xvfb of its own.
# Usage: examples/gui_screenshot.sh [BUILD] [OUT.png]
set -euo pipefail
build=${1:-build/default}
out=${2:-examples/gui.png}
[ -f "$build/demo-patch.vyr" ] || { echo "run make demo first" >&2; exit 1; }
fdfile=$(mktemp)
Xvfb -displayfd 1 -screen 0 1420x760x24 -nolisten tcp >"$fdfile" 2>/dev/null &
xvfb=$!
cleanup() { kill "$vyr" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; rm -f "$fdfile"; }
vyr=
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.05; done
export DISPLAY=:$(head -1 "$fdfile")
# Standard input stays open (and empty) so that vyr waits for the windows.
sleep 30 | "$build/vyr" --gui --stdin --dir "$build" "$build/demo-patch.vyr" >/dev/null &
vyr=$!
top=$(xdotool search --sync --onlyvisible --name '^vyr$' | head -1)
xdotool windowmove --sync "$top" 1035 100
# The first sequencer ("phrase") stands at the top left of the patch, below the menu bar.
# The patch's view (300 high for a few boxes) lies below the menu bar.
height=$(xwininfo -id "$top" | awk '/Height:/ {print $2}')
bar=$(( height - 300 ))
xdotool mousemove --window "$top" 40 $(( bar + 20 )) click --repeat 2 --delay 80 1
editor=$(xdotool search --sync --onlyvisible --name '^scrivlet$' | head -1)
# Select a note, so that the fields show its values.
xdotool mousemove --window "$editor" 170 206 click 1
xdotool mousemove --window "$editor" 300 160
sleep 0.5
import -window root -crop 1310x550+95+95 +repage "$out"
echo "wrote $out"
