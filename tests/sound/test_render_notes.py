#!/usr/bin/env python3
"""A sequence played by a scrivlet through makenote and noteout and rendered with --render by
the real FluidSynth and Debian's SoundFont: the WAV's format and length, each note's onset
(within 20 ms, by Debian's aubioonset; the first one to the synth's 64-frame block) and
pitch (by aubionotes), the same bytes on a second run (--render first or last), and what
program changes and controllers do.

Usage: test_render_notes.py PATH_TO_VYR"""
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 48000
# (time since the previous note in ms, pitch, velocity, duration in ms)
NOTES = [(0, 60, 100, 300), (400, 64, 90, 300), (400, 67, 110, 250), (350, 72, 100, 300),
         (450, 55, 100, 300), (400, 79, 100, 300)]
LEAD_MS = 250  # virtual time before the sequence starts


def sequence_script(extra=()):
    lines = ["obj seq scrivlet tune", "send seq record"]
    lines += [f"send seq list {dt} {p} {v} {d} 1" for dt, p, v, d in NOTES]
    lines += ["obj wait delay", "connect seq 0 wait 0", "connect wait 0 seq 0",
              "obj mk makenote", "obj out noteout",
              "connect seq 1 mk 0", "connect seq 2 mk 1", "connect seq 3 mk 2",
              "connect seq 4 out 2", "connect mk 0 out 0", "connect mk 1 out 1"]
    lines += list(extra)
    lines += [f"advance {LEAD_MS}", "send seq start", "run"]
    return lines


def render(vyr, work, name, lines, render_last=False):
    script = os.path.join(work, name + ".vyr")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    wav = os.path.join(work, name + ".wav")
    args = ["--script", script, "--render", wav] if render_last else \
        ["--render", wav, "--script", script]
    done = subprocess.run([vyr, *args], cwd=work, capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise AssertionError(f"vyr exited {done.returncode}: {done.stderr}")
    return wav


def read_wav(path):
    with wave.open(path, "rb") as w:
        assert (w.getframerate(), w.getnchannels(), w.getsampwidth()) == (RATE, 2, 2), \
            (w.getframerate(), w.getnchannels(), w.getsampwidth())
        frames = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, 2)
    return frames.astype(np.float64) / 32768.0


def aubio(tool, wav):
    """The lines of one of Debian's aubio-tools on the file, as lists of numbers."""
    done = subprocess.run([tool, "-i", wav], capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError(f"{tool} exited {done.returncode}: {done.stderr}")
    return [[float(x) for x in line.split()] for line in done.stdout.splitlines() if line.strip()]


def main(vyr):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        wav = render(vyr, work, "tune", sequence_script())
        sound = read_wav(wav)

        starts, t = [], LEAD_MS
        for dt, _, _, _ in NOTES:
            t += dt
            starts.append(t)
        last_end = max(s + d for s, (_, _, _, d) in zip(starts, NOTES))
        if len(sound) != (last_end + 1000) * RATE // 1000:
            failures.append(f"{len(sound)} frames, expected the run ({last_end} ms) and 1 s")

        # The first note starts from silence: its first sound is at its frame, or within the
        # synth's block of 64 frames after it.
        first = int(np.argmax(np.abs(sound).max(axis=1) > 0))
        if not starts[0] * RATE // 1000 <= first < starts[0] * RATE // 1000 + 64:
            failures.append(f"first sound at frame {first}, note at {starts[0] * RATE // 1000}")

        # Onsets by aubioonset, pitches by aubionotes (whose onsets wait for a steady pitch).
        found = [line[0] * 1000 for line in aubio("aubioonset", wav)]
        if len(found) != len(NOTES) or any(abs(f - s) > 20 for f, s in zip(found, starts)):
            failures.append(f"onsets at {[round(f, 1) for f in found]} ms, expected {starts}")
        heard = [round(line[0]) for line in aubio("aubionotes", wav) if len(line) == 3]
        if heard != [p for _, p, _, _ in NOTES]:
            failures.append(f"pitches {heard}, expected {[p for _, p, _, _ in NOTES]}")

        # The same bytes again, also with --render after the commands it renders (it holds
        # for the whole run wherever it stands).
        for last in (False, True):
            again = render(vyr, work, "again", sequence_script(), render_last=last)
            if open(wav, "rb").read() != open(again, "rb").read():
                failures.append(f"a second render differs (--render {'last' if last else 'first'})")

        # Programs and controllers reach the synth: an organ is not the piano, and a channel
        # at volume 0 is silent (while the same notes on the piano were not).
        cases = [("program 20 (organ)", ["obj pg pgmout", "send pg 20"],
                  lambda s: not np.array_equal(s, sound)),
                 ("volume 0", ["obj vol ctlout 7", "send vol 0"],
                  lambda s: np.abs(s[: -RATE]).max() < 1e-3)]
        for what, lines, holds in cases:
            if not holds(read_wav(render(vyr, work, "case", sequence_script(lines)))):
                failures.append(f"{what}: not heard in the render")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
