#!/usr/bin/env python3
"""Files written by mido and by csvmidi (format 0 and 1, running status, several tempo changes,
a time-code division, overlapping notes of one pitch, note-ons of velocity 0 as note-offs) read
by the sequencer: its events are those the reading rules give, worked out here from mido's own
reading of the same file.

The rules: every delta advances its chunk's time by delta x 1000 / ticks_per_second ms, the
fraction carried exactly (or delta // 2 with half-millisecond ticks); ticks_per_second is
bpm x ticks_per_quarter // 60 with bpm = 60000000 // tempo, changed by every tempo event in file
order; each chunk is a track numbered from 1 and starts at time 0; a note-off ends the oldest
hanging note of its pitch, whatever its channel and chunk.

Usage: test_midi_read_by_sequencer.py PATH_TO_VYR"""
import os
import subprocess
import sys
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peerlib  # noqa: E402

mido = peerlib.require_mido()


def ticks_per_quarter(division):
    if division & 0x8000:
        fps = -((division >> 8) - 256)
        return max(1, fps * (division & 0xFF))
    return max(1, division)


def expected_events(path, division, half_ms=False):
    f = mido.MidiFile(path)
    tpq = ticks_per_quarter(division)
    tps = max(1, 120 * tpq // 60)
    events, hanging = [], {}
    for number, track in enumerate(f.tracks, start=1):
        exact, ms = Fraction(0), 0
        for msg in track:
            if half_ms:
                ms += msg.time // 2
            else:
                exact += Fraction(msg.time * 1000, tps)
                ms = int(exact)
            if msg.type == "set_tempo":
                bpm = 60000000 // msg.tempo if msg.tempo else 120
                tps = max(1, (bpm if bpm >= 1 else 120) * tpq // 60)
            elif msg.type == "note_on" and msg.velocity > 0:
                e = [ms, msg.note, msg.velocity, -1, msg.channel + 1, number, 0, 0]
                events.append(e)
                hanging.setdefault(msg.note, []).append(e)
            elif msg.type in ("note_on", "note_off") and hanging.get(msg.note):
                e = hanging[msg.note].pop(0)
                e[3] = max(0, ms - e[0])
    # The sequencer keeps its events in time order, equal times in the order they were read.
    return [tuple(e) for e in sorted(events, key=lambda e: e[0])]


def mido_files(d):
    """Files written by mido (which uses running status for repeated status bytes)."""
    files = {}
    m = mido.MidiFile(type=0, ticks_per_beat=480)
    t = mido.MidiTrack()
    m.tracks.append(t)
    t.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    t.append(mido.Message("note_on", note=60, velocity=90, time=0))
    t.append(mido.Message("note_on", note=60, velocity=70, time=240))  # overlaps the first 60
    t.append(mido.Message("note_on", note=60, velocity=0, time=240))   # ends the older one
    t.append(mido.MetaMessage("set_tempo", tempo=400000, time=1))
    t.append(mido.Message("note_on", note=64, velocity=80, time=479))
    t.append(mido.Message("note_off", note=60, velocity=0, time=333))
    t.append(mido.MetaMessage("set_tempo", tempo=777777, time=0))
    t.append(mido.Message("note_on", note=64, velocity=0, time=1001))
    t.append(mido.Message("control_change", control=7, value=100, time=3))
    t.append(mido.Message("note_on", note=67, velocity=100, channel=3, time=7))
    t.append(mido.Message("note_off", note=67, channel=3, time=960))
    path = os.path.join(d, "mido0.mid")
    m.save(path)
    files["mido0.mid"] = 480

    m = mido.MidiFile(type=1, ticks_per_beat=96)
    tempo = mido.MidiTrack()
    tempo.append(mido.MetaMessage("set_tempo", tempo=600000, time=0))
    tempo.append(mido.MetaMessage("set_tempo", tempo=300000, time=50))
    m.tracks.append(tempo)
    for chan, base in ((0, 48), (5, 72)):
        t = mido.MidiTrack()
        for k in range(20):
            t.append(mido.Message("note_on", note=base + k % 5, velocity=50 + k, channel=chan,
                                  time=13 if k else 0))
            t.append(mido.Message("note_on", note=base + k % 5, velocity=0, channel=chan,
                                  time=29))
        m.tracks.append(t)
    m.save(os.path.join(d, "mido1.mid"))
    files["mido1.mid"] = 96
    return files


CSV_FORMAT1 = """0, 0, Header, 1, 2, 120
1, 0, Start_track
1, 0, Tempo, 500001
1, 0, Note_on_c, 0, 60, 100
1, 120, Note_on_c, 0, 60, 0
1, 120, Note_on_c, 0, 62, 100
1, 121, Tempo, 250000
1, 200, Note_off_c, 0, 62, 0
1, 200, End_track
2, 0, Start_track
2, 0, Note_on_c, 9, 36, 127
2, 1, Note_on_c, 9, 38, 127
2, 2, Note_on_c, 9, 36, 0
2, 3, Note_on_c, 9, 38, 0
2, 500, Note_on_c, 1, 70, 10
2, 700, Note_off_c, 1, 70, 0
2, 700, End_track
0, 0, End_of_file
"""

# 25 frames a second of 40 ticks (division E7 28 = 59176).
CSV_SMPTE = """0, 0, Header, 0, 1, 59176
1, 0, Start_track
1, 0, Note_on_c, 0, 60, 100
1, 0, Note_on_c, 0, 64, 100
1, 2, Note_off_c, 0, 60, 0
1, 3000, Note_off_c, 0, 64, 0
1, 3000, End_track
0, 0, End_of_file
"""


def csvmidi_files(d):
    files = {}
    for name, text, division in (("csv1.mid", CSV_FORMAT1, 120), ("smpte.mid", CSV_SMPTE, 0xE728)):
        subprocess.run(["csvmidi", "-", os.path.join(d, name)], input=text, text=True,
                       check=True)
        files[name] = division
    return files


def main(vyr):
    failures = []
    with peerlib.scratch() as d:
        files = {**mido_files(d), **csvmidi_files(d)}
        for name, division in sorted(files.items()):
            for half_ms in (False, True):
                out = peerlib.run_vyr(vyr, ["obj seq scrivlet reader",
                                            f"send seq read {name}" + (" 1" if half_ms else ""),
                                            "send seq dump"], d)
                got = peerlib.dumped_events(out)
                want = expected_events(os.path.join(d, name), division, half_ms)
                if got != want:
                    failures.append(f"{name} half_ms={half_ms}:\n  got  {got}\n  want {want}")
                if "error" in out:
                    failures.append(f"{name}: {out}")
    return peerlib.report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
