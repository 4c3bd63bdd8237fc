#!/usr/bin/env bash
# vyr --help scrivlet lists every message a user can send to a sequencer, each with its
# arguments, marks the undocumented ones, hides the internal ones, and describes its eight
# inlets and eight outlets; vyr --classes lists the module's five classes, boxes and objects.
set -euo pipefail
vyr=$1
help=$("$vyr" --help scrivlet)
fail=0
expect() {
    if ! grep -qxE "$1" <<<"$help"; then
        echo "missing from vyr --help scrivlet: $1" >&2
        fail=1
    fi
}
for m in next bang clear start record stop restore unmuteall open wclose; do
    expect "  $m"
done
for m in int in1 in2 in3 in4 in5 in6 in7 delay; do
    expect "  $m INT"
done
expect "  float FLOAT"
for m in nth follow; do
    expect "  $m \[INT\]"
done
for m in list startat followat mute unmute setparam params import read export write; do
    expect "  $m \[ATOMS\.\.\.\]"
done
expect "  writevyr \[SYMBOL\]"
expect "  dump +\(undocumented\)"
expect "  @name symbol +\(invisible, undocumented\)"
# Internal methods are the host's to call, not the user's.
for m in dblclick notify save assist; do
    if grep -qE "^  $m( |$)" <<<"$help"; then
        echo "vyr --help scrivlet lists the internal method $m" >&2
        fail=1
    fi
done
# The inlets and outlets, in order, from the class's own descriptions, and nothing more.
values=(Time Pitch Vel Dur Chan Track X1 X2)
want_io="inlets:"
for k in "${!values[@]}"; do
    lead=""
    [[ $k == 0 ]] && lead="Control Messages, "
    want_io+=$'\n'"  $k  $lead${values[$k]} Parameter When Recording"
done
want_io+=$'\n'"outlets:"
for k in "${!values[@]}"; do
    want_io+=$'\n'"  $k  ${values[$k]} Parameter Output"
done
got_io=$(sed -n '/^inlets:$/,$p' <<<"$help")
if [[ $got_io != "$want_io" ]]; then
    echo "vyr --help scrivlet: inlets and outlets differ:" >&2
    diff <(echo "$want_io") <(echo "$got_io") >&2 || true
    fail=1
fi
# The module's classes, each with its kind, and no other class of the module.
classes=$("$vyr" --classes)
want_classes="numbertoggle box module scrivlet
scrivlet box module scrivlet
scrivleteventlist object module scrivlet
scrivletwindow object module scrivlet
scrollbar box module scrivlet"
got_classes=$(grep -E ' module scrivlet$' <<<"$classes" | tr -s ' ')
if [[ $got_classes != "$want_classes" ]]; then
    echo "vyr --classes: the module's classes differ:" >&2
    diff <(echo "$want_classes") <(echo "$got_classes") >&2 || true
    fail=1
fi
# The host's own boxes are listed as the host's.
for c in print delay patcher; do
    if ! grep -qE "^$c +(box|object) +host$" <<<"$classes"; then
        echo "vyr --classes does not list the host's $c" >&2
        fail=1
    fi
done
exit $fail
