#!/usr/bin/env bash
# vyr's exit status, case by case: 0 for a clean run, 1 when the run posted a console error
# (and it still ran to the end), 2 for a usage error (and it stopped there).
# tests/cli/test_exit_status.sh VYR
set -u
vyr=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'not a midi file at all' > broken.mid
# A patch with one line that is neither a box, its saved lines nor a connection.
printf '#P vyrpatch 1;\n#N print p @varname p;\n#X frobnicate 1 2;\n' > refused.vyr
printf 'obj p print p\nsend p hello\n' > ok.vyr

failures=0
# expected status | what the case shows | arguments (a bash array literal)
while IFS='|' read -r want what args; do
    [ -z "$want" ] && continue
    eval "argv=($args)"
    "$vyr" "${argv[@]}" >out.txt 2>err.txt
    got=$?
    if [ "$got" != "$want" ]; then
        echo "FAIL: $what: exit $got, expected $want"
        sed 's/^/  out: /' out.txt
        sed 's/^/  err: /' err.txt
        failures=$((failures + 1))
    fi
done <<'CASES'
0|a run without errors|--obj 'p print p' --send 'p hello'
0|a script without errors|--script ok.vyr
0|posts that are not errors|--obj 's scrivlet' --send 's start'
0|help|--help
0|help on a class|--help scrivlet
0|the class list|--classes
1|a name that cannot be found|--obj 's scrivlet' --send 's read nosuch.mid'
1|a bad MIDI file|--obj 's scrivlet' --send 's read broken.mid'
1|a write into a folder that does not exist|--obj 's scrivlet' --send 's writevyr nosuch/out.txt'
1|a message the box does not understand|--obj 's scrivlet' --send 's frobnicate'
1|a refused patch line|refused.vyr
1|an error early, a clean rest|--obj 's scrivlet' --send 's frobnicate' --obj 'p print p' --send 'p hello'
2|an unknown option|--frobnicate
2|an unknown box|--send 'nobody bang'
2|an unknown class|--obj 'x nosuchclass'
2|a default folder that does not exist|--dir nosuch-folder --obj 'p print p'
2|help on an unknown class|--help nosuchclass
2|a usage error after a console error|--obj 's scrivlet' --send 's frobnicate' --advance soon
CASES

# A run that posted an error still runs every later command.
"$vyr" --obj 's scrivlet' --send 's frobnicate' --obj 'p print p' --send 'p hello' >out.txt 2>&1
grep -qx 'p: hello' out.txt || { echo "FAIL: the run stopped at the error"; cat out.txt; failures=$((failures + 1)); }

# A usage error says what was wrong on standard error.
"$vyr" --dir nosuch-folder >out.txt 2>err.txt
grep -qx "vyr: dir: no such folder 'nosuch-folder'" err.txt ||
    { echo "FAIL: --dir's message"; cat err.txt; failures=$((failures + 1)); }

[ "$failures" -eq 0 ]
