#!/usr/bin/env python3
"""Writes examples/melody.mid, the MIDI file the demo reads: a format 1 file at 480 ticks a
quarter and 120 beats per minute (960 ticks a second), track 1 the melody on channel 1, track 2
the accompaniment on channel 2. Times below are milliseconds."""
import os
import struct

MELODY = [(0, 60, 200), (250, 62, 200), (500, 64, 200), (750, 65, 200), (1000, 67, 200),
          (1250, 72, 400)]
ACCOMPANIMENT = [(0, 48, 800), (500, 43, 500), (1000, 48, 500)]


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def track(notes, channel, velocity, tempo=False):
    ticks = lambda ms: ms * 960 // 1000  # noqa: E731
    messages = []
    for start, pitch, duration in notes:
        messages.append((ticks(start), 1, bytes([0x90 | channel, pitch, velocity])))
        messages.append((ticks(start + duration), 0, bytes([0x80 | channel, pitch, 0])))
    body = b"\x00\xff\x51\x03\x07\xa1\x20" if tempo else b""
    now = 0
    for at, _, data in sorted(messages, key=lambda m: (m[0], m[1])):
        body += vlq(at - now) + data
        now = at
    body += b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def main():
    data = b"MThd" + struct.pack(">IHHH", 6, 1, 2, 480)
    data += track(MELODY, 0, 100, tempo=True) + track(ACCOMPANIMENT, 1, 80)
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "melody.mid"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
