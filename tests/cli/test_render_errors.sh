#!/usr/bin/env bash
# --render and --soundfont with what cannot be used: a clear line on standard error, exit 2
# before anything runs (the script's print box never prints), or, for the write at the end,
# exit 1; in every case no file under the asked name, and a file that was there stays whole.
# tests/cli/test_render_errors.sh VYR
set -u
vyr=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'obj p print p\nsend p ran\nobj n noteout\nsend n 60 100\nadvance 200\n' > play.vyr
printf 'not a soundfont' > fake.sf2
mkdir adir
printf 'old' > kept.wav

failures=0
# status | a word of the error line | the file that must not appear | arguments
while IFS='|' read -r want says file args; do
    [ -z "$want" ] && continue
    eval "argv=($args)"
    "$vyr" --script play.vyr "${argv[@]}" >out.txt 2>err.txt
    got=$?
    if [ "$got" != "$want" ] || ! grep -q -- "$says" err.txt || [ -e "$file" ] ||
        grep -q 'p: ran' out.txt || find . -name '*.part' | grep -q .; then
        echo "FAIL: $args: exit $got (expected $want), '$says' expected on standard error"
        sed 's/^/  out: /' out.txt
        sed 's/^/  err: /' err.txt
        failures=$((failures + 1))
    fi
done <<'CASES'
2|No such file or directory|a.wav|--soundfont nosuch.sf2 --render a.wav
2|is not a SoundFont|a.wav|--soundfont fake.sf2 --render a.wav
2|render: cannot write nosuch/a.wav|nosuch/a.wav|--render nosuch/a.wav
2|render: cannot write fake.sf2/a.wav: Not a directory|fake.sf2/a.wav|--render fake.sf2/a.wav
2|it is a folder|adir/a.wav|--render adir
2|cannot run with --realtime|a.wav|--render a.wav --realtime
2|given twice|a.wav|--render a.wav --render b.wav
2|needs an argument|a.wav|--render
CASES

# A usage error in the middle of the run: it stops there, and the render is given up.
"$vyr" --render a.wav --script play.vyr --obj 'x nosuchclass' >out.txt 2>err.txt
got=$?
if [ "$got" != 2 ] || [ -e a.wav ] || find . -name '*.part' | grep -q .; then
    echo "FAIL: a usage error after the run began: exit $got"
    failures=$((failures + 1))
fi

# The write at the end fails (a file size limit, without the signal that would end vyr): the
# run went through, the error comes last, and the file that was there is untouched.
(trap '' XFSZ; ulimit -f 64; "$vyr" --render kept.wav --script play.vyr >out.txt 2>err.txt)
got=$?
if [ "$got" != 1 ] || ! grep -q 'render: cannot write kept.wav' err.txt ||
    [ "$(cat kept.wav)" != old ] || find . -name '*.part' | grep -q . || ! grep -q 'p: ran' out.txt; then
    echo "FAIL: a failed write at the end: exit $got"
    sed 's/^/  err: /' err.txt
    ls -la
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
