#!/usr/bin/env bash
# --realtime holds for the whole run wherever it stands: last on the line, or in a script that
# a script runs, it still paces the run before it. Only lower bounds of the wall clock are
# checked (a loaded machine can only make a run slower).
# tests/cli/test_whole_run_options.sh VYR
set -u
vyr=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'realtime\n' > pace.vyr
printf 'obj d delay 300\nobj p print p\nconnect d 0 p 0\nsend d bang\nrun\nscript pace.vyr\n' > outer.vyr

ms() { echo $(($(date +%s%N) / 1000000)); }
failures=0
check() { # WHAT MIN_MS ARGS...
    local what=$1 min=$2
    shift 2
    local t0
    t0=$(ms)
    "$vyr" "$@" >out.txt 2>&1
    local took=$(($(ms) - t0))
    if [ "$took" -lt "$min" ] || ! grep -q 'p: bang' out.txt; then
        echo "FAIL: $what: took ${took} ms (at least $min expected)"
        cat out.txt
        failures=$((failures + 1))
    fi
}
check "--realtime after the run" 300 \
    --obj 'd delay 300' --obj 'p print p' --connect 'd 0 p 0' --send 'd bang' --run --realtime
check "realtime in a script run by a script" 300 --script outer.vyr

# Under --realtime the times before the lines are the wall clock's: a line 300 ms into the run
# shows at least 300.
"$vyr" --timestamps --obj 'd delay 300' --obj 'p print p' --connect 'd 0 p 0' --send 'd bang' \
    --run --realtime >out.txt 2>&1
read -r t rest <out.txt
if [ "$rest" != "p: bang" ] || [ "$t" -lt 300 ]; then
    echo "FAIL: a real-time timestamp: '$t $rest'"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
