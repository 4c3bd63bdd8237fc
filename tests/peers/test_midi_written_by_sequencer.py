#!/usr/bin/env python3
"""Files the sequencer writes, in every mode, read by mido and by midicsv: the same notes
(pitch, velocity, channel, track chunk, start and end ticks) as the events recorded.

Usage: test_midi_written_by_sequencer.py PATH_TO_VYR"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peerlib  # noqa: E402

peerlib.require_mido()


def recorded_events():
    rng = random.Random(7)
    events, time = [], 0
    for k in range(48):
        time += rng.choice([0, 0, 1, 5, 17, 125, 250, 333])
        # Distinct pitches: no two notes of one pitch overlap, so pairing is unambiguous.
        events.append((time, 30 + k, rng.randint(1, 127), rng.randint(1, 900),
                       rng.randint(1, 4), rng.randint(1, 3)))
    return events


def expected_notes(events, half_ms, split):
    # The first tick at or after each time: it reads back as that millisecond.
    def ticks(ms):
        return 2 * ms if half_ms else -(-ms * 24 // 125)
    return sorted((t - 1 if split else 0, c - 1, p, v, ticks(time), ticks(time + d))
                  for time, p, v, d, c, t in events)


def main(vyr):
    events = recorded_events()
    lines = ["obj seq scrivlet peers", "send seq record"]
    previous = 0
    for time, p, v, d, c, t in events:
        lines.append(f"send seq list {time - previous} {p} {v} {d} {c} {t}")
        previous = time
    lines.append("send seq stop")
    modes = [(h, s) for h in (0, 1) for s in (0, 1)]
    for h, s in modes:
        lines.append(f"send seq export out{h}{s}.mid {h} {s}")
    lines.append("send seq write auto.mid")
    failures = []
    with peerlib.scratch() as d:
        peerlib.run_vyr(vyr, lines, d)
        for name, h, s in [(f"out{h}{s}.mid", h, s) for h, s in modes] + [("auto.mid", 0, 1)]:
            path = os.path.join(d, name)
            want = expected_notes(events, h, s)
            fmt, division, ntracks, notes = peerlib.mido_notes(path)
            header, csv_notes = peerlib.midicsv_notes(path)
            if notes != want:
                failures.append(f"{name}: mido notes differ: {notes[:3]}... vs {want[:3]}...")
            if csv_notes != want:
                failures.append(f"{name}: midicsv notes differ")
            if fmt != s or header[0] != s:
                failures.append(f"{name}: format {fmt} / {header[0]}, expected {s}")
            want_tracks = 3 if s else 1
            if ntracks != want_tracks or header[1] != want_tracks:
                failures.append(f"{name}: {ntracks} / {header[1]} tracks, expected {want_tracks}")
            want_division = 0xE750 if h else 96
            if header[2] not in (want_division, want_division - 65536):
                failures.append(f"{name}: division {header[2]}")
    return peerlib.report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
