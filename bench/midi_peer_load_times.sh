#!/usr/bin/env bash
# Loads one 1,000,000-note format 1 file of 16 tracks with the sequencer ("read" through vyr,
# both event lists filled), with libsmf (smf_load) and with mido, and prints the three times
# side by side. Usage: bench/midi_peer_load_times.sh BUILD_DIR [NOTES]
# libsmf is optional (Debian libsmf-dev); without it that column says so.
set -euo pipefail
build=$(cd "${1:-build/default}" && pwd)
notes=${2:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/midi_files" --write-file="$work/big.mid" --notes="$notes"

now() { date +%s.%N; }
t0=$(now)
"$build/vyr" --dir "$work" --obj 'seq scrivlet big' --send 'seq read big.mid' >/dev/null
t1=$(now)
ours=$(awk "BEGIN { print $t1 - $t0 }")

smf="(libsmf-dev not installed)"
if pkg-config --exists smf 2>/dev/null; then
    cc -O2 -o "$work/smf_load_time" "$here/peers/smf_load_time.c" $(pkg-config --cflags --libs smf)
    smf=$("$work/smf_load_time" "$work/big.mid" | cut -d' ' -f1)
fi

python=python3
python3 -c 'import mido' 2>/dev/null || python=/usr/bin/python3
mido=$("$python" -c 'import sys, time, mido
t = time.perf_counter(); mido.MidiFile(sys.argv[1]); print("%.3f" % (time.perf_counter() - t))' \
    "$work/big.mid")

printf '%-28s %s s\n' "scrivlet read (vyr, all)" "$(printf '%.3f' "$ours")" \
    "libsmf smf_load" "$smf" "mido MidiFile" "$mido"
echo "($notes notes, $(stat -c %s "$work/big.mid") bytes)"
