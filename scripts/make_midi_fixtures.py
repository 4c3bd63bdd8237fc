#!/usr/bin/env python3
"""Writes the small files the end-to-end tests read (tests/fixtures/).

Each file is built byte by byte so that it shows one case of the MIDI reader. Run it again
after changing a case; the files are committed so that the tests need nothing to run.
"""
import os
import struct
import sys


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def chunk(kind, body, length=None):
    return kind + struct.pack(">I", len(body) if length is None else length) + body


def smf(fmt, division, chunks, ntracks=None):
    head = chunk(b"MThd", struct.pack(">HHH", fmt, len(chunks) if ntracks is None else ntracks,
                                      division))
    return head + b"".join(chunks)


EOT = b"\x00\xff\x2f\x00"


def note(delta_on, pitch, vel, delta_off, chan=0):
    return vlq(delta_on) + bytes([0x90 | chan, pitch, vel]) + vlq(delta_off) + \
        bytes([0x80 | chan, pitch, 0])


def tempo(delta, micros):
    return vlq(delta) + b"\xff\x51\x03" + micros.to_bytes(3, "big")


FIXTURES = {
    # Header length 5: too short.
    "bad_header.mid": chunk(b"MThd", b"\x00\x00\x00\x01\x00"),
    "format2.mid": smf(2, 96, [chunk(b"MTrk", note(0, 60, 100, 96) + EOT)]),
    # A status byte inside system exclusive, after one good note.
    "bad_sysex.mid": smf(0, 96, [chunk(b"MTrk", note(0, 60, 100, 96) +
                                       b"\x00\xf0\x03\x01\x90\xf7" + EOT)]),
    # A vendor chunk between the header and the only track: it takes no track number.
    "vendor_chunk.mid": smf(1, 96, [chunk(b"XFIH", b"\x00\x90\x3c\x64" + EOT),
                                    chunk(b"MTrk", note(0, 62, 90, 96) + EOT)], ntracks=1),
    # Time-code division E7 28 (25 frames of 40 ticks: 1000 ticks a quarter).
    "smpte.mid": smf(0, 0xE728, [chunk(b"MTrk", note(0, 60, 100, 2000) + EOT)]),
    # Running status across notes and across chunks, and a tempo at the end of the first chunk.
    "running_status.mid": smf(1, 96, [
        chunk(b"MTrk", b"\x00\x90\x3c\x64" + b"\x60\x3c\x00" + tempo(0, 1000000) + EOT),
        chunk(b"MTrk", b"\x00\x40\x50" + b"\x60\x40\x00" + EOT),
    ]),
    # 96 one-tick deltas between a note's start and its end: exactly 500 ms.
    # A message-list file with lines that are not a saved sequence's own.
    "foreign_lines.txt": b"#N scrivlet x;\n#X restore;\nprinter hello;\n#X 0 60 100 250 1 1 0 0;\n"
                         b"#X writevyr stolen.txt;\n#X stop;\n",
    "one_tick_deltas.mid": smf(0, 96, [chunk(b"MTrk", b"\x00\x90\x3c\x64" +
                                             b"\x01\xb0\x07\x40" * 96 + b"\x00\x80\x3c\x00" +
                                             EOT)]),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tests", "fixtures")
    os.makedirs(out, exist_ok=True)
    for name, data in FIXTURES.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
