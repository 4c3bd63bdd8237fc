#!/usr/bin/env python3
"""MIDI files read by the sequencer give the notes and times that mido gives: files written by
mido and by csvmidi (format 0 and 1, running status, tempo changes in the first chunk and in a
later one, a time-code division, one pitch on two channels, note-ons of velocity 0), the small
fixtures, and real files from Debian packages, fetched by this script with `apt-get download`
into the build folder (not into the repository; skipped with the reason when the archive
cannot be reached).

mido's own reading gives the messages and their ticks; the times are worked out from them here
in exact arithmetic: the tempo events of every chunk form one tempo map, each from its tick on;
a time-code division counts frames per second times ticks per frame (29 frames: 29.97), tempo
aside; with half-millisecond ticks every delta counts delta // 2 ms. A note-off ends the oldest
hanging note of its channel and pitch, in its chunk or an earlier one.

Each file is then exported and read back, at 96 ticks a quarter and at half-millisecond ticks:
half-millisecond ticks give back every time and duration; 96 ticks a quarter put each time on
the first tick at or after it, and a second round trip changes nothing.

Usage: test_midi_read_by_sequencer.py PATH_TO_VYR"""
import glob
import multiprocessing
import os
import shutil
import subprocess
import sys
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peerlib  # noqa: E402

mido = peerlib.require_mido()

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
# The packages whose MIDI files a new user tried first.
PACKAGES = ["mma", "openttd-openmsx", "simutrans-data", "planetblupi-music-midi",
            "fretsonfire-songs-sectoid", "pianobooster", "nyquist", "kobodeluxe-data", "solfege"]


def division_of(path):
    with open(path, "rb") as f:
        head = f.read(14)
    return int.from_bytes(head[12:14], "big")


def clock(f, division, half_ms):
    """The milliseconds of a tick of MidiFile f."""
    if half_ms:
        return None
    if division & 0x8000:
        fps = 256 - (division >> 8)
        per_frame = (division & 0xFF) or 1
        per_second = Fraction(30000 * per_frame, 1001) if fps == 29 else Fraction(fps * per_frame)
        return lambda tick: int(Fraction(tick * 1000) / per_second)
    tpq = max(division, 1)
    changes = []
    for track in f.tracks:
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.type == "set_tempo" and msg.tempo > 0:
                changes.append((tick, msg.tempo))
    changes.sort(key=lambda c: c[0])  # stable: of changes at one tick the last read holds
    segments = [(0, 500000, Fraction(0))]  # first tick, tempo, microseconds x tpq before it
    for tick, tempo in changes:
        start, old, base = segments[-1]
        if tick == start:
            segments[-1] = (start, tempo, base)
        else:
            segments.append((tick, tempo, base + (tick - start) * old))

    def ms(tick):
        for start, tempo, base in reversed(segments):
            if tick >= start:
                return int((base + (tick - start) * tempo) / (1000 * tpq))
    return ms


def expected_events(path, half_ms):
    f = mido.MidiFile(path, clip=True)
    if f.type >= 2:
        raise ValueError(f"format {f.type}, which the sequencer refuses")
    ms_at = clock(f, division_of(path), half_ms)
    events, hanging = [], {}
    for number, track in enumerate(f.tracks, start=1):
        tick, half = 0, 0
        for msg in track:
            tick += msg.time
            half += msg.time // 2
            ms = half if half_ms else ms_at(tick)
            if msg.type == "note_on" and msg.velocity > 0:
                e = [ms, msg.note, msg.velocity, -1, msg.channel + 1, number, 0, 0]
                events.append(e)
                hanging.setdefault((msg.channel, msg.note), []).append(e)
            elif msg.type in ("note_on", "note_off") and hanging.get((msg.channel, msg.note)):
                e = hanging[(msg.channel, msg.note)].pop(0)
                e[3] = max(0, ms - e[0])
    # The sequencer keeps its events in time order, equal times in the order they were read.
    return [tuple(e) for e in sorted(events, key=lambda e: e[0])]


def expectation(case):
    """What reading the file should give, or None and why it is not compared."""
    path, half_ms = case
    try:
        return expected_events(path, half_ms), None
    except Exception as e:  # mido cannot read it: nothing to compare with
        return None, f"{type(e).__name__} {e}"


def mido_files(d):
    """Files written by mido (which uses running status for repeated status bytes)."""
    m = mido.MidiFile(type=0, ticks_per_beat=480)
    t = mido.MidiTrack()
    m.tracks.append(t)
    t.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    t.append(mido.Message("note_on", note=60, velocity=90, time=0))
    t.append(mido.Message("note_on", note=60, velocity=70, time=240))  # overlaps the first 60
    t.append(mido.Message("note_on", note=60, velocity=0, time=240))   # ends the older one
    t.append(mido.MetaMessage("set_tempo", tempo=400000, time=1))
    t.append(mido.Message("note_on", note=64, velocity=80, time=479))
    t.append(mido.Message("note_on", note=64, velocity=60, channel=1, time=10))  # same pitch
    t.append(mido.Message("note_off", note=60, velocity=0, time=333))
    t.append(mido.MetaMessage("set_tempo", tempo=777777, time=0))
    t.append(mido.Message("note_off", note=64, channel=1, time=200))
    t.append(mido.Message("note_on", note=64, velocity=0, time=1001))
    t.append(mido.Message("control_change", control=7, value=100, time=3))
    t.append(mido.Message("note_on", note=67, velocity=100, channel=3, time=7))
    t.append(mido.Message("note_off", note=67, channel=3, time=960))
    m.save(os.path.join(d, "mido0.mid"))

    # Tempo changes in the first chunk and in the last one, governing the chunk between.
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
    late = mido.MidiTrack()
    late.append(mido.MetaMessage("set_tempo", tempo=631579, time=300))
    m.tracks.append(late)
    m.save(os.path.join(d, "mido1.mid"))
    return ["mido0.mid", "mido1.mid"]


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

# 25 frames a second of 40 ticks (division E7 28 = 59176), and 29.97 of 4 (E3 04 = 58116).
CSV_SMPTE = """0, 0, Header, 0, 1, {division}
1, 0, Start_track
1, 0, Tempo, 1000000
1, 0, Note_on_c, 0, 60, 100
1, 0, Note_on_c, 0, 64, 100
1, 2, Note_off_c, 0, 60, 0
1, 3000, Note_off_c, 0, 64, 0
1, 3000, End_track
0, 0, End_of_file
"""


def csvmidi_files(d):
    files = {"csv1.mid": CSV_FORMAT1, "smpte25.mid": CSV_SMPTE.format(division=0xE728),
             "smpte29.mid": CSV_SMPTE.format(division=0xE304)}
    for name, text in files.items():
        subprocess.run(["csvmidi", "-", os.path.join(d, name)], input=text, text=True,
                       check=True)
    return sorted(files)


def real_files(build):
    """The MIDI files of the Debian packages, fetched once into the build folder. Returns the
    paths, or None and the reason they cannot be had."""
    cache = os.path.join(build, "peer_midi_files")
    unpacked = os.path.join(cache, "unpacked")
    if not os.path.exists(unpacked):
        shutil.rmtree(cache, ignore_errors=True)
        debs = os.path.join(cache, "debs")
        os.makedirs(debs)
        try:
            got = subprocess.run(["apt-get", "download", *PACKAGES], cwd=debs,
                                 capture_output=True, text=True, timeout=600)
        except (OSError, subprocess.TimeoutExpired) as e:
            return None, f"apt-get download: {e}"
        if got.returncode != 0:
            return None, "apt-get download: " + (got.stderr.strip().splitlines() or ["failed"])[-1]
        for deb in glob.glob(os.path.join(debs, "*.deb")):
            subprocess.run(["dpkg-deb", "-x", deb, os.path.join(cache, "files")], check=True)
            os.remove(deb)
        open(unpacked, "w").close()
    paths = []
    for root, _, names in os.walk(os.path.join(cache, "files")):
        paths += [os.path.join(root, n) for n in names
                  if n.lower().endswith((".mid", ".midi", ".kar"))]
    return sorted(paths), None


def saved_events(path):
    """The events of a sequence saved by "writevyr": lines "#X DELTA P V D C T X1 X2;"."""
    events, time = [], 0
    with open(path) as f:
        for line in f:
            fields = line.rstrip(";\n").split()
            if len(fields) == 9 and fields[0] == "#X" and fields[1].lstrip("-").isdigit():
                time += int(fields[1])
                events.append((time, *(int(v) for v in fields[2:])))
    return events


def on_grid(ms):
    """The time that 96 ticks a quarter hold for ms: that of the first tick at or after it (a
    tick is 125/24 ms)."""
    return -(-ms * 24 // 125) * 125 // 24


def written_and_read(events, time_of):
    """What an export of the events (as dumped: in time order) reads back as: each note-on at
    its start and a note-off at its end (a hanging note ends where it starts), in the writer's
    order (note-ons first at equal times, of notes ending together the last started first),
    at time_of each time; each note-off then ends the oldest open note of its chunk, channel
    and pitch, so that notes of one key that nest are paired in another way."""
    messages = []
    for order, e in enumerate(events):
        start, end = e[0], e[0] + max(e[3], 0)
        messages += [(start, 0, order, order), (end, 1, -order, order)]
    messages.sort()
    open_notes, back = {}, []
    for ms, kind, _, order in messages:
        e = events[order]
        key = (e[5], e[4], e[1])
        if kind == 0:
            open_notes.setdefault(key, []).append((time_of(ms), e))
        else:
            start, first = open_notes[key].pop(0)
            back.append((start, first[1], first[2], time_of(ms) - start, *first[4:]))
    return sorted(back)


def round_trip_failures(name, read, back, half_ms):
    want = written_and_read(read, (lambda ms: ms) if half_ms else on_grid)
    if sorted(back) == want:
        return []
    diff = [(g, w) for g, w in zip(sorted(back), want) if g != w][:3]
    return [f"{name}: export then read at {'half-ms' if half_ms else '96'} ticks: {diff}"]


def main(vyr):
    failures = []
    build = os.path.dirname(os.path.abspath(vyr))
    with peerlib.scratch() as d:
        cases = [(n, False) for n in mido_files(d) + csvmidi_files(d)]
        cases += [(n, True) for n in mido_files(d) + csvmidi_files(d)]
        given = [(os.path.join(FIXTURES, n), n) for n in sorted(os.listdir(FIXTURES))
                 if n.endswith(".mid")]
        paths, why = real_files(build)
        if paths is None:
            print(f"skipped: the real files of Debian's packages: {why}")
        else:
            given += [(p, f"real{k:03d}.mid") for k, p in enumerate(paths)]
        for path, name in given:
            shutil.copy(path, os.path.join(d, name))
            cases.append((name, False))
        lines = ["obj seq scrivlet reader", "obj once scrivlet once", "obj twice scrivlet twice"]
        for k, (name, half_ms) in enumerate(cases):
            flag = " 1" if half_ms else ""
            # Each sequence is saved as a message list (smaller than a dump on the console).
            # Cleared first: a refused file keeps the sequence there was, which is not its own.
            lines += ["send seq clear", f"send seq read {name}{flag}",
                      f"send seq writevyr {k}.0.txt",
                      f"send seq export rt1_{k}.mid 1 1", f"send once read rt1_{k}.mid 1",
                      f"send once writevyr {k}.1.txt",
                      f"send seq export rt0_{k}.mid 0 1", f"send once read rt0_{k}.mid",
                      f"send once writevyr {k}.2.txt", f"send once export rt00_{k}.mid 0 1",
                      f"send twice read rt00_{k}.mid", f"send twice writevyr {k}.3.txt"]
        # The sequencer reads while mido does, each file in a process of its own.
        vyr_run = peerlib.start_vyr(vyr, lines, d)
        with multiprocessing.Pool() as pool:
            expected = pool.map(expectation, [(os.path.join(d, n), h) for n, h in cases])
        peerlib.finish_vyr(vyr_run)
        compared = carried = 0
        for k, (name, half_ms) in enumerate(cases):
            read, half, once, twice = (saved_events(os.path.join(d, f"{k}.{n}.txt"))
                                       for n in range(4))
            # Whatever mido makes of a file, the notes the sequencer read make the round trip.
            if read:
                failures += round_trip_failures(name, read, half, True)
                failures += round_trip_failures(name, read, once, False)
                # On the tick grid, a second round trip moves nothing.
                failures += round_trip_failures(name + " again", once, twice, False)
                carried += 1
            want, why = expected[k]
            if want is None:
                carried_too = ", exported and read back" if read else ""
                print(f"not compared with mido ({why}): {name}, {len(read)} notes read"
                      + carried_too)
                continue
            if read != want:
                diff = [(g, w) for g, w in zip(read, want) if g != w][:3]
                failures.append(f"{name} half_ms={half_ms}: {len(read)} notes read, "
                                f"{len(want)} expected; first differences {diff}")
            compared += 1
        print(f"{compared} files compared with mido; {carried} exported and read back in both "
              "modes")
    return peerlib.report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
