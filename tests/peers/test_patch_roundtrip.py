#!/usr/bin/env python3
"""A patch with a sequencer inside, saved with --save and loaded with `vyr PATCH`: the loaded
boxes answer to the same names, keep their arguments, attributes, connections, parameters and
events, and saving the loaded patch again gives the same file.

Usage: test_patch_roundtrip.py PATH_TO_VYR"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peerlib  # noqa: E402

BUILD = [
    "obj seq scrivlet melody",
    "obj d delay 250",
    "obj out print out",
    "obj bar scrollbar @min 5 @value 50",
    "connect seq 0 d 0",
    "connect d 0 seq 0",
    "connect seq 1 out 0",
    "send seq setparam 6 Bright 0 -5 50 3 10 0 1",
    "send seq mute 5 3 1",
    "send seq record",
    "send seq list 100 60 100 250 2 3 7 8",
    "send seq list 0 64 90 100 1 1 999 4",
    "send seq list 400 67 80 200 1 2 0 0",
    "send seq stop",
    "save first.vyr",
]


def main(vyr):
    failures = []
    with peerlib.scratch() as d:
        peerlib.run_vyr(vyr, BUILD, d)
        played = peerlib.run_vyr(vyr, ["send seq dump", "save second.vyr", "send seq start",
                                       "run 5000"], d, args=["first.vyr"])
        events = peerlib.dumped_events(played)
        want = [(100, 60, 100, 250, 2, 3, 7, 8), (100, 64, 90, 100, 1, 1, 999, 4),
                (500, 67, 80, 200, 1, 2, 0, 0)]
        if events != want:
            failures.append(f"events after loading: {events}")
        first = open(os.path.join(d, "first.vyr")).read()
        second = open(os.path.join(d, "second.vyr")).read()
        if first != second:
            failures.append(f"saving the loaded patch changed it:\n{first}\n---\n{second}")
        # Each box keeps the place it was given, in the order made, top to bottom.
        for needed in ("#N scrivlet melody @varname seq @patching_rect 10 10 ",
                       "#N delay 250 @varname d @patching_rect 10 40 ",
                       "#X setparam 6 Bright 0 -5 50 3 10 1 1;", "#P connect d 0 seq 0;",
                       "#N scrollbar @min 5 @range 0.0 100.0 @value 50.0 "):
            if needed not in first:
                failures.append(f"the patch lacks {needed!r}:\n{first}")
        # Mute entries are not part of a saved sequence: all three pitches play.
        pitches = [line for line in played.splitlines() if line.startswith("out: ")]
        if pitches != ["out: 60", "out: 64", "out: 67"]:
            failures.append(f"the loaded patch played {pitches}")
        bad = subprocess.run([vyr, os.path.join(d, "missing.vyr")], capture_output=True,
                             text=True)
        if bad.returncode != 2 or "missing.vyr" not in bad.stderr:
            failures.append(f"a missing patch: exit {bad.returncode}, {bad.stderr!r}")
    return peerlib.report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
