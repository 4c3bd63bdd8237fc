#!/usr/bin/env bash
# vyr under an address-space limit (ulimit -v), on a large generated file: whatever step runs
# out of memory (the read, the write of a message list, a patch save), the run says
# "out of memory", never aborts, keeps the file that was there, leaves no temporary file, goes
# on to its last command and exits 1.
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
[ $((failures + aborts)) -eq 0 ]
