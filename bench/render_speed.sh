#!/usr/bin/env bash
# How much faster than real time --render makes its WAV: the demo (examples/demo_sound.vyr)
# and a piece of 1,000 notes in four voices (250 notes each, 240 ms apart, each voice a
# scrivlet played through makenote and noteout), each run RUNS times with --render and without it. Prints the
# medians, the length of the sound, and the ratio of that length to the whole vyr command with
# --render (start, SoundFont, playback, synth, file) and to the synth's own share (the
# difference of the two medians).
# Usage: bench/render_speed.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "${1:-build/default}" && pwd)
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/../examples/melody.mid" "$here/../examples/demo_sound.vyr" "$work/"

# The four-voice piece: voice k a scrivlet of its own, played on channel k+1 by its own
# makenote and noteout, with a program of its own; a step of the scale each chord.
awk 'BEGIN {
    split("0 2 4 5 7 9 11", scale, " ")
    split("1 33 49 74", program, " ")
    for (k = 1; k <= 4; k++) {
        printf "obj v%d scrivlet voice%d\nsend v%d record\n", k, k, k
        for (c = 0; c < 250; c++) {
            step = (c * k + 3 * k) % 14
            pitch = 24 + 12 * k + 12 * int(step / 7) + scale[step % 7 + 1]
            printf "send v%d list %d %d %d 400 %d\n", k, (c > 0 ? 240 : 0), pitch, 60 + 10 * k, k
        }
        printf "obj g%d pgmout %d\nsend g%d %d\n", k, k, k, program[k]
        printf "obj w%d delay\nconnect v%d 0 w%d 0\nconnect w%d 0 v%d 0\n", k, k, k, k, k
        printf "obj m%d makenote\nobj o%d noteout %d\n", k, k, k
        printf "connect v%d 1 m%d 0\nconnect v%d 2 m%d 1\nconnect v%d 3 m%d 2\n", k, k, k, k, k, k
        printf "connect m%d 0 o%d 0\nconnect m%d 1 o%d 1\n", k, k, k, k
    }
    for (k = 1; k <= 4; k++) printf "send v%d start\n", k
    print "run"
}' >"$work/piece.vyr"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs vyr and prints its wall-clock and processor seconds (user and system).
timed() { /usr/bin/time -f '%e %U %S' -o "$work/time" "$build/vyr" "$@" >/dev/null && 
    awk '{ print $1, $2 + $3 }' "$work/time"; }

measure() { # NAME SCRIPT
    local name=$1 script=$2 wall=() cpu=() wall0=() cpu0=()
    for ((i = 0; i < runs; i++)); do
        read -r w c < <(timed --dir "$work" --render "$work/$name.wav" --script "$work/$script")
        wall+=("$w") cpu+=("$c")
        read -r w c < <(timed --dir "$work" --script "$work/$script")
        wall0+=("$w") cpu0+=("$c")
    done
    local bytes
    bytes=$(stat -c %s "$work/$name.wav")
    awk -v n="$name" -v b="$bytes" -v w="$(printf '%s\n' "${wall[@]}" | median)" \
        -v c="$(printf '%s\n' "${cpu[@]}" | median)" -v w0="$(printf '%s\n' "${wall0[@]}" | median)" \
        -v c0="$(printf '%s\n' "${cpu0[@]}" | median)" 'BEGIN {
        sound = (b - 44) / 192000
        printf "%-6s %6.2f s of sound; with --render %6.2f s wall, %6.2f s processor; ", n, sound, w, c
        printf "without %5.2f s wall, %5.2f s processor\n", w0, c0
        printf "       real time x %5.1f by the wall clock, x %5.1f by processor time", sound / w, sound / c
        printf " (the synth and file alone: x %5.1f)\n", (c - c0 > 0 ? sound / (c - c0) : 0)
    }'
}

echo "medians of $runs runs each"
measure demo demo_sound.vyr
measure piece piece.vyr
