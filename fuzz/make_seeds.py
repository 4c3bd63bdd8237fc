#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora: small files of every kind the tests already use.

    fuzz/make_seeds.py OUTDIR

OUTDIR/midi_read, message_text, message_binary, patch_load and script_parser are filled from
tests/fixtures, tests/e2e and examples, plus a few files made here (a saved sequence in the
message-list text form, the same in the binary form, patches). Existing files are replaced.
"""
import pathlib
import shutil
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

PARAMS = [("Time", 0, 0, 999999, 0, 1000, 200, 0), ("Pitch", 0, 0, 127, 60, 12, 1, 0),
          ("Vel", 0, 0, 127, 100, 10, 1, 0), ("Dur", 0, 0, 999999, 250, 100, 10, 0),
          ("Chan", 0, 1, 16, 1, 1, 1, 0), ("Track", 0, 1, 32, 1, 1, 1, 0),
          ("X1", 0, 0, 127, 0, 1, 1, 0), ("X2", 0, 0, 127, 0, 1, 1, 0)]


def saved_sequence(name, events):
    lines = [["#N", "scrivlet", name]]
    for i, p in enumerate(PARAMS):
        lines.append(["#X", "setparam", i, p[0], *p[1:]])
    lines.append(["#X", "restore"])
    previous = 0
    for e in events:
        lines.append(["#X", e[0] - previous, *e[1:]])
        previous = e[0]
    lines.append(["#X", "stop"])
    return lines


def as_text(lines):
    def word(a):
        if isinstance(a, float):
            return repr(a)
        if isinstance(a, int):
            return str(a)
        if a == ",":
            return a  # the comma atom, which parts one message from the next
        if a == "" or any(c in a for c in ' ;,\\"') or a.lstrip("-").isdigit():
            return '"' + a.replace("\\", "\\\\").replace('"', '\\"') + '"'
        return a
    return "".join(" ".join(word(a) for a in line) + ";\n" for line in lines).encode()


def as_binary(lines):
    out = bytearray(b"vyrb") + struct.pack(">HI", 1, len(lines))
    for line in lines:
        out += struct.pack(">I", len(line))
        for a in line:
            if isinstance(a, float):
                out += b"f" + struct.pack(">d", a)
            elif isinstance(a, int):
                out += b"l" + struct.pack(">q", a)
            elif a == ",":
                out += b","
            else:
                s = a.encode()
                out += b"s" + struct.pack(">I", len(s)) + s
    return bytes(out)


def smf(fmt, division, chunks):
    out = b"MThd" + struct.pack(">IHHH", 6, fmt, len(chunks), division)
    for c in chunks:
        out += b"MTrk" + struct.pack(">I", len(c)) + c
    return out


def main():
    out = pathlib.Path(sys.argv[1])
    dirs = {k: out / k for k in
            ("midi_read", "message_text", "message_binary", "patch_load", "script_parser")}
    for d in dirs.values():
        d.mkdir(parents=True, exist_ok=True)
    fixtures = ROOT / "tests" / "fixtures"
    for f in sorted(fixtures.glob("*.mid")):
        shutil.copy(f, dirs["midi_read"] / f.name)
    eot = b"\x00\xff\x2f\x00"
    notes = b"\x00\x90\x3c\x64\x60\x90\x3c\x00"
    made = {
        "format0.mid": smf(0, 96, [notes + eot]),
        "format1_tempo.mid": smf(1, 96, [b"\x00\xff\x51\x03\x07\xa1\x20" + eot,
                                          b"\x00\x91\x40\x50\x30\x81\x40\x00" + eot]),
        "sysex_meta.mid": smf(0, 96, [b"\x00\xf0\x03\x01\x02\xf7\x00\xff\x01\x02hi" + notes + eot]),
        "running_status_cc.mid": smf(0, 0xE728, [b"\x00\x90\x3c\x64\x10\x3e\x64\x00\xb0\x07\x7f"
                                                  b"\x00\xc0\x05\x20\x80\x3c\x00" + eot]),
    }
    # More chunks than the sequencer's Track parameter reaches (each a note on a channel of its
    # own, the chunks out of time order), and a first chunk of many notes: the written-back
    # check moves some of every chunk's notes to tracks below 1, which go in the first chunk.
    made["many_chunks.mid"] = smf(1, 96, [bytes((0x00, 0x90 | (k % 16), 36 + k % 60, 100,
                                                 0x10 + k % 50, 0x80 | (k % 16), 36 + k % 60, 0))
                                          + eot for k in range(300)])
    made["first_chunk_full.mid"] = smf(1, 96, [notes * 40 + eot, notes + eot])
    for name, data in made.items():
        (dirs["midi_read"] / name).write_bytes(data)

    sequences = {
        "empty": saved_sequence("empty", []),
        "two": saved_sequence("seq1", [(0, 60, 100, 250, 1, 1, 0, 0), (500, 64, 100, 250, 1, 1, 0, 0)]),
        "same_times": saved_sequence("same", [(100, 60, 90, 10, 2, 3, 5, 6), (100, 61, 90, -1, 1, 1, 0, 0),
                                              (350, 62, 1, 0, 16, 32, 127, 127)]),
        "quoted": saved_sequence("odd name; \"q\"", [(0, 1, 2, 3, 4, 5, 6, 7)]),
    }
    # The cases the message-list reader refuses: lines after the sequence's "stop" (numbers that
    # would play out of the outlets, a file command), a line holding a comma, a name holding a
    # control character.
    two = sequences["two"]
    sequences["after_stop"] = two + [["#X", 0, 72, 100, 250, 1, 1, 0, 0], ["#X", "start"],
                                     ["#X", "write", "out.mid"]]
    sequences["comma"] = two[:-1] + [["#X", 0, 60, 100, 250, 1, 1, 0, 0, ",", "clear"]] + two[-1:]
    sequences["control_name"] = saved_sequence("new\nline\tname", [(0, 60, 100, 250, 1, 1, 0, 0)])
    for name, lines in sequences.items():
        (dirs["message_text"] / (name + ".txt")).write_bytes(as_text(lines))
        (dirs["message_binary"] / (name + ".vyrb")).write_bytes(as_binary(lines))
    for f in sorted(fixtures.glob("*.txt")):
        shutil.copy(f, dirs["message_text"] / f.name)

    patches = {
        "delay_loop.vyrpatch": [["#P", "vyrpatch", 1], ["#N", "delay", 250, "@varname", "d"],
                                ["#N", "print", "tick", "@varname", "out"],
                                ["#P", "connect", "d", 0, "d", 0], ["#P", "connect", "d", 0, "out", 0]],
        "sequencer.vyrpatch": [["#P", "vyrpatch", 1]]
        + [l + (["@varname", "seq"] if l[0] == "#N" else [])
           for l in saved_sequence("melody", [(0, 60, 100, 250, 1, 1, 0, 0)])]
        + [["#N", "print", "p", "@varname", "p"], ["#P", "connect", "seq", 1, "p", 0]],
        "widgets.vyrpatch": [["#P", "vyrpatch", 1], ["#N", "numbertoggle", "@varname", "t"],
                             ["#N", "scrollbar", "@varname", "s"], ["#N", "message", "set", 1, "@varname", "m"],
                             ["#P", "connect", "m", 0, "s", 0]],
    }
    patches["comma.vyrpatch"] = [["#P", "vyrpatch", 1]] + [
        l + (["@varname", "seq"] if l[0] == "#N" else []) for l in sequences["comma"]]
    patches["after_stop.vyrpatch"] = [["#P", "vyrpatch", 1]] + [
        l + (["@varname", "seq"] if l[0] == "#N" else []) for l in sequences["after_stop"]]
    for name, lines in patches.items():
        (dirs["patch_load"] / name).write_bytes(as_text(lines))

    for f in sorted((ROOT / "tests" / "e2e").glob("*.vyr")) + sorted((ROOT / "examples").glob("*.vyr")):
        shutil.copy(f, dirs["script_parser"] / f.name)


if __name__ == "__main__":
    main()
