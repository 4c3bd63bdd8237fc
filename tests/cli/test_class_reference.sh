#!/usr/bin/env bash
# vyr --help scrivlet lists every message a user can send to a sequencer, each with its
# arguments, marks the undocumented ones, and hides the internal ones.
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
exit $fail
