#!/usr/bin/env bash
# vyr --realtime --stdin waits for its next line with the host lock let go: a sequencer plays on
# the scheduler thread meanwhile, lines that come while it plays reach it in between, and a file
# write that a clock defers runs while no line comes at all (the wait is woken for it).
# tests/cli/test_stdin_realtime.sh VYR
set -u
vyr=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
{
    printf '%s\n' 'obj seq scrivlet' 'obj wait delay' 'obj p print p' 'connect seq 0 wait 0' \
        'connect wait 0 seq 0' 'connect seq 1 p 0' 'send seq record'
    for i in $(seq 0 39); do printf 'send seq list 5 %d 100 5\n' $((40 + i)); done
    printf '%s\n' 'send seq stop' 'obj w delay 400' 'obj m message @text write late.mid' \
        'connect w 0 m 0' 'connect m 0 seq 0'
} >patch.vyr
mkfifo in
"$vyr" --realtime --stdin --script patch.vyr <in >out.txt 2>err.txt &
pid=$!
exec 3>in
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Playback and questions about the same sequence, from two threads at once.
printf 'send seq start\n' >&3
for i in $(seq 1 20); do printf 'send seq nth %d\n' $((i % 40)) >&3; done
# A clock asks for the write 400 ms from now; no line follows until it is there.
printf 'send w bang\n' >&3
for _ in $(seq 1 100); do
    [ -s late.mid ] && break
    sleep 0.1
done
[ -s late.mid ] || fail "the write a clock deferred waited for a line"
printf 'quit\n' >&3
exec 3>&-
for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    fail "vyr did not end after quit"
else
    wait "$pid"
    status=$?
    pid=
    [ "$status" -eq 0 ] || fail "exit $status: $(cat err.txt)"
fi
# 40 notes played and 20 answers to nth, each a pitch.
heard=$(grep -c '^p: ' out.txt)
[ "$heard" -eq 60 ] && grep -q '^scrivlet: finished' out.txt ||
    fail "$heard pitches of 60: $(head -c 2000 out.txt)"
[ "$failures" -eq 0 ] && echo ok
exit "$failures"
