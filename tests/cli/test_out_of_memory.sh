#!/usr/bin/env bash
# vyr under an address-space limit (ulimit -v), on a large generated file: whatever step runs
# out of memory (the read, the write of a message list, a patch save), the run says
# "out of memory", never aborts, keeps the file that was there, leaves no temporary file, goes
# on to its last command and exits 1. A file of many tracks read under tighter limits keeps a
# part of its notes (some limits add them one by one until memory runs out): the sequencer and
# its shared list dump the same number of events, and one line says how many were not added.
# tests/cli/test_out_of_memory.sh VYR
set -u
vyr=$1
# A sanitizer reserves terabytes of address space for its shadow: no limit leaves it room.
if ldd "$vyr" | grep -q 'libasan\|libtsan'; then
    echo "skipped: a sanitizer build cannot run under ulimit -v"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# 1,000,000 notes in one format 0 chunk: 8 bytes each.
/usr/bin/python3 - <<'PY'
import struct
n = 1000000
note = bytearray()
for k in range(48):
    p = 36 + k
    note += bytes((0x00, 0x90, p, 100, 0x01, 0x80, p, 0))
body = note * (n // 48) + note[: 8 * (n % 48)] + bytes((0, 0xFF, 0x2F, 0))
with open("big.mid", "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96))
    f.write(b"MTrk" + struct.pack(">I", len(body)) + body)
PY
failures=0
aborts=0
errors=0
# From too little for the read to enough for every step: each limit fails somewhere else.
for limit in 40000 60000 80000 100000 120000 140000 170000 200000 240000 280000 340000; do
    printf 'before' > kept.txt
    printf 'before' > kept.vyrpatch
    (
        ulimit -v $limit
        exec "$vyr" --obj 's scrivlet s' --send 's read big.mid' --send 's writevyr kept.txt' \
            --save kept.vyrpatch --obj 'p print p' --send 'p the end'
    ) >out.txt 2>err.txt
    status=$?
    if [ $status -ge 128 ] || grep -q 'terminate called\|Aborted' err.txt; then
        echo "FAIL: limit $limit KB: vyr ended by signal $((status - 128))"
        sed 's/^/  err: /' err.txt | head -5
        aborts=$((aborts + 1))
        continue
    fi
    if ! grep -qx 'p: the end' out.txt; then
        echo "FAIL: limit $limit KB: the run did not go on to its last command (exit $status)"
        sed 's/^/  out: /' out.txt | head -5
        sed 's/^/  err: /' err.txt | head -5
        failures=$((failures + 1))
    fi
    if grep -q 'out of memory\|not enough memory' out.txt; then
        errors=$((errors + 1))
        [ $status -eq 1 ] || { echo "FAIL: limit $limit KB: exit $status after an error"; failures=$((failures + 1)); }
    fi
    # A write that failed kept the file that was there; one that worked wrote it whole.
    for f in kept.txt kept.vyrpatch; do
        if [ "$(head -c 6 "$f")" != before ] && ! tail -c 2 "$f" | cmp -s - <(printf ';\n'); then
            echo "FAIL: limit $limit KB: $f is neither the old file nor a whole new one"
            failures=$((failures + 1))
        fi
    done
    if ls -a | grep -q '^\.vyr-part-'; then
        echo "FAIL: limit $limit KB: a temporary file was left"
        failures=$((failures + 1))
        rm -f .vyr-part-*
    fi
done
[ $errors -gt 0 ] || { echo "FAIL: no limit was low enough to run out of memory"; failures=$((failures + 1)); }

# 1,000,000 notes in 16 tracks that interleave in time: 8 bytes each.
/usr/bin/python3 - <<'PY'
import struct
tracks, per = 16, 62500
chunks = []
for v in range(tracks):
    body = bytearray()
    for k in range(per):
        p = 36 + (k * 7 + v * 5) % 60
        body += bytes((1 + (k * 13 + v) % 90, 0x90 | v, p, 100, 1 + (k * 11) % 100, 0x80 | v, p, 0))
    body += bytes((0, 0xFF, 0x2F, 0))
    chunks.append(b"MTrk" + struct.pack(">I", len(body)) + bytes(body))
with open("tracks.mid", "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 1, tracks, 96) + b"".join(chunks))
PY
one_by_one=0
for limit in 140000 150000 160000 165000 170000 200000; do
    # Counts of the sequencer's events, the shared list's, "event(s) not added" lines and the
    # events not added.
    counts=$( (
        ulimit -v $limit
        exec "$vyr" --obj 's scrivlet s' --send 's read tracks.mid' --send 's dump'
    ) 2>err.txt | awk '/^scrivlet: EVENT/ { s++ } /^scrivleteventlist: EVENT/ { l++ }
        /out of memory: event not added/ { one++ }
        /out of memory: [0-9]+ events not added/ { many++; missing = $(NF - 3) }
        END { print s + 0, l + 0, one + 0, many + 0, missing + 0 }')
    read -r held mirrored single batch missing <<<"$counts"
    if grep -q 'terminate called\|Aborted' err.txt; then
        echo "FAIL: limit $limit KB, 16 tracks: vyr aborted"
        failures=$((failures + 1))
    fi
    [ "$held" -eq "$mirrored" ] || { echo "FAIL: limit $limit KB, 16 tracks: the sequencer holds $held events, its shared list $mirrored"; failures=$((failures + 1)); }
    [ "$single" -eq 0 ] && [ "$batch" -le 1 ] || { echo "FAIL: limit $limit KB, 16 tracks: $single lines \"event not added\" and $batch \"N events not added\" (at most one)"; failures=$((failures + 1)); }
    [ "$batch" -eq 1 ] && [ "$held" -gt 0 ] && one_by_one=$((one_by_one + 1))
done
[ $one_by_one -gt 0 ] || { echo "FAIL: no limit kept a part of the 16 tracks added one by one"; failures=$((failures + 1)); }
[ $((failures + aborts)) -eq 0 ]
