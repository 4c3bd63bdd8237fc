#!/usr/bin/env bash
# Runs one end-to-end script in a scratch folder and compares everything vyr prints
# (standard output, then standard error and the exit code) with the script's .out file.
set -u
vyr=$1 script=$2
expected=${script%.vyr}.out
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fixtures=$(cd "$(dirname "$script")/../fixtures" 2>/dev/null && pwd)
[ -n "$fixtures" ] && cp -r "$fixtures"/. "$work"/ 2>/dev/null
cd "$work"
actual=$("$vyr" --script "$script" 2>"$work/.stderr"; echo "exit $?")
[ -s "$work/.stderr" ] && actual="$actual"$'\n'"$(sed 's/^/stderr: /' "$work/.stderr")"
# The scratch folder's name changes every run: it reads as WORK.
actual=${actual//"$work"/WORK}
if [ ! -f "$expected" ]; then
    printf '%s\n' "$actual"
    echo "no expected output: $expected" >&2
    exit 1
fi
if ! diff -u "$expected" <(printf '%s\n' "$actual"); then
    exit 1
fi
