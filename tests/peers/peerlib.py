"""Shared helpers of the peer checks: running vyr on a script, reading a sequencer's dump,
the note lists that mido and midicsv see in a MIDI file, and the report of a check."""
import os
import re
import subprocess
import sys
import tempfile


def require_mido():
    """Imports Debian's mido, re-running the script under Debian's python when the python on
    the path lacks it."""
    try:
        import mido  # noqa: F401
        return mido
    except ImportError:
        debian = "/usr/bin/python3"
        if os.path.exists(debian) and os.path.realpath(sys.executable) != os.path.realpath(debian):
            os.execv(debian, [debian] + sys.argv)
        raise


def run_vyr(vyr, lines, cwd, args=()):
    """Runs vyr with the script lines in folder cwd; returns its standard output."""
    script = os.path.join(cwd, "peer.vyr")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    done = subprocess.run([vyr, *args, "--script", script], cwd=cwd, capture_output=True,
                          text=True, timeout=600)
    if done.returncode != 0:
        raise AssertionError(f"vyr exited {done.returncode}: {done.stderr}")
    return done.stdout


def start_vyr(vyr, lines, cwd, args=()):
    """Starts vyr on the script lines in folder cwd; finish_vyr waits for its output."""
    script = os.path.join(cwd, "peer.vyr")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    out = tempfile.TemporaryFile(mode="w+")
    return subprocess.Popen([vyr, *args, "--script", script], cwd=cwd, stdout=out,
                            stderr=subprocess.PIPE, text=True), out


def finish_vyr(run):
    """Waits for a vyr started by start_vyr; returns its standard output. Exit status 1 (an
    error was posted: a bad file read on purpose) is not a failure here."""
    process, out = run
    _, err = process.communicate(timeout=600)
    out.seek(0)
    text = out.read()
    out.close()
    if process.returncode not in (0, 1):
        raise AssertionError(f"vyr exited {process.returncode}: {err}")
    return text


EVENT = re.compile(r"EVENT time:(-?\d+) pit:(-?\d+) vel:(-?\d+) dur:(-?\d+) chan:(-?\d+) "
                   r"track:(-?\d+) x1:(-?\d+) x2:(-?\d+)")


def dumped_events(output):
    """The events of the first internal-list dump in vyr's output, as 8-tuples."""
    events, inside = [], False
    for line in output.splitlines():
        if "starting -- dumping internal event list" in line:
            inside, events = True, []
        elif "completed -- dumping internal event list" in line:
            return events
        elif inside:
            m = EVENT.search(line)
            if m:
                events.append(tuple(int(v) for v in m.groups()))
    return events


def internal_dumps(output):
    """The events of every internal-list dump in vyr's output, in order: lists of 8-tuples."""
    dumps, inside = [], False
    for line in output.splitlines():
        if "starting -- dumping internal event list" in line:
            inside = True
            dumps.append([])
        elif "completed -- dumping internal event list" in line:
            inside = False
        elif inside:
            m = EVENT.search(line)
            if m:
                dumps[-1].append(tuple(int(v) for v in m.groups()))
    return dumps


def pair_notes(ons_offs):
    """Pairs (track, tick, kind, channel, pitch, velocity) records, in file order per track, into
    notes (track, channel, pitch, velocity, start, end): each note-off ends the oldest open note
    of its channel and pitch."""
    open_notes, notes = {}, []
    for track, tick, kind, channel, pitch, velocity in ons_offs:
        key = (track, channel, pitch)
        if kind == "on" and velocity > 0:
            open_notes.setdefault(key, []).append((tick, velocity))
        elif open_notes.get(key):
            start, vel = open_notes[key].pop(0)
            notes.append((track, channel, pitch, vel, start, tick))
    return sorted(notes)


def mido_notes(path):
    mido = require_mido()
    f = mido.MidiFile(path)
    records = []
    for index, track in enumerate(f.tracks):
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.type in ("note_on", "note_off"):
                kind = "on" if msg.type == "note_on" else "off"
                records.append((index, tick, kind, msg.channel, msg.note, msg.velocity))
    return f.type, f.ticks_per_beat, len(f.tracks), pair_notes(records)


def midicsv_notes(path):
    out = subprocess.run(["midicsv", path], capture_output=True, text=True, check=True).stdout
    records, header = [], None
    for line in out.splitlines():
        fields = [x.strip() for x in line.split(",")]
        if fields[2] == "Header":
            header = (int(fields[3]), int(fields[4]), int(fields[5]))
        elif fields[2] in ("Note_on_c", "Note_off_c"):
            kind = "on" if fields[2] == "Note_on_c" else "off"
            records.append((int(fields[0]) - 1, int(fields[1]), kind, int(fields[3]),
                            int(fields[4]), int(fields[5])))
    return header, pair_notes(records)


def scratch():
    return tempfile.TemporaryDirectory(prefix="vyr_peer_")


def report(failures):
    """Prints each failure and a last line, "ok" or how many failed; returns the exit status."""
    for f in failures:
        print("FAIL", f)
    print("ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0
