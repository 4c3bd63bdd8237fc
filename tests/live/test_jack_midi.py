"""Live MIDI through JACK: vyr's client under a private dummy server (48 kHz, 256-frame
periods), against peer clients of this test's own. Notes the sequencer plays 100 ms apart
leave vyr:midi_out 100 ms apart within 1 ms (a rare late wake-up on a machine loaded past its
cores costs that note at most a period); notes sent into vyr:midi_in reach notein with
their times, are recorded with them, and are followed, the accompaniment coming back within
one period and a millisecond. Bad ports and a missing server exit 2 before anything runs."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from livelib import (PERIOD, RATE, Dump, JackServer, Peer, Timing, measured_twice,  # noqa: E402
                     note_ons, percentiles, report, skip)

MS = RATE / 1000
NOTES = 20


def write(tmp, name, lines):
    path = os.path.join(tmp, name)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def check_errors(vyr, server, tmp, failures):
    cases = [
        (["--midi-out", "jack"], dict(os.environ, JACK_DEFAULT_SERVER="vyr-nobody-runs-this"),
         "vyr: midi-out: jack: no JACK server named 'vyr-nobody-runs-this' is running"),
        (["--midi-out", "jack:nobody:in"], server.env, "vyr: midi-out: jack: no JACK port 'nobody:in'"),
        (["--midi-in", "jack:ears:in"], server.env,
         "vyr: midi-in: jack: the JACK port 'ears:in' is not a MIDI output"),
        (["--midi-out", "jack:"], server.env, "vyr: midi-out: no port name after 'jack:'"),
        (["--midi-out", "serial"], server.env, "vyr: midi-out: unknown port 'serial'"),
        # Wherever the port option stands, nothing before it runs: the print stays silent.
        (["--obj", "p print p", "--send", "p ran", "--midi-out", "jack:nobody:in"], server.env,
         "vyr: midi-out: jack: no JACK port 'nobody:in'"),
        (["--script", write(tmp, "late_port.vyr", ["obj p print p", "send p ran",
                                                   "midi-in jack:ears:in"])], server.env,
         "vyr: midi-in: jack: the JACK port 'ears:in' is not a MIDI output"),
    ]
    for args, env, expected in cases:
        done = subprocess.run([vyr, *args], env=env, capture_output=True,
                              text=True, timeout=60)
        if done.returncode != 2 or not done.stderr.startswith(expected) or done.stdout:
            failures.append(f"{args}: exit {done.returncode}, stderr {done.stderr!r}, "
                            f"stdout {done.stdout!r}; expected exit 2 and {expected!r}")


def check_playback(vyr, server, peer, tmp, failures, notes=NOTES):
    lines = ["obj seq scrivlet played", "obj wait delay", "obj mk makenote 100 50",
             "obj out noteout 1", "connect seq 0 wait 0", "connect wait 0 seq 0",
             "connect seq 1 mk 0", "connect seq 2 mk 1", "connect seq 3 mk 2",
             "connect mk 0 out 0", "connect mk 1 out 1", "send seq record"]
    lines += [f"send seq list {0 if i == 0 else 100} {40 + i % 60} 100 50" for i in range(notes)]
    lines += ["send seq stop", "send seq start", f"run {notes * 100 + 5000}"]
    script = write(tmp, "play.vyr", lines)
    dump = Dump(server, "dump", peer)
    done = subprocess.run([vyr, "--midi-out", f"jack:{dump.port}", "--script", script],
                          env=server.env, capture_output=True, text=True, timeout=120)
    received = dump.events()
    if done.returncode != 0:
        failures.append(f"playback: vyr exited {done.returncode}: {done.stderr}")
        return
    got = note_ons(received)
    pitches = [p for _, _, p in got]
    if pitches != [40 + i % 60 for i in range(notes)]:
        failures.append(f"playback: notes {pitches}")
        return
    offs = [e for e in received if e[1][0] & 0xF0 == 0x80 or
            (e[1][0] & 0xF0 == 0x90 and e[1][2] == 0)]
    if len(offs) != notes:
        failures.append(f"playback: {len(offs)} note-offs for {notes} notes")
    errors = [abs((b[0] - a[0]) / MS - 100) for a, b in zip(got, got[1:])]
    p50, p99, worst = percentiles(errors)
    print(f"playback, {notes} notes 100 ms apart, spacing error (ms): "
          f"p50 {p50:.3f} p99 {p99:.3f} worst {worst:.3f}")
    # Within 1 ms as a rule; a scheduler thread woken later than the lead margin (a machine
    # loaded far past its cores) puts that one note at the start of its period, never later.
    if p50 > 1.0 or sum(e > 1.0 for e in errors) > len(errors) // 10 or worst > PERIOD / MS + 1:
        failures.append(Timing(f"playback: spacing off by {sorted(errors)} ms (1 ms as a rule, "
                               f"one period and 1 ms at worst)"))


def check_two_outputs(vyr, server, peer, tmp, failures):
    """A second --midi-out, this one on a script's line after a print, connects a second port
    (the port options open before anything runs, each of them); both ports get every note."""
    first, second = Dump(server, "first", peer), Dump(server, "second", peer)
    script = write(tmp, "two.vyr", ["obj p print p", "send p ran",
                                    f"midi-out jack:{second.port}", "obj out noteout 1"] +
                   [f"send out list {60 + i} 100" for i in range(3)] + ["advance 100"])
    done = subprocess.run([vyr, "--midi-out", f"jack:{first.port}", "--script", script],
                          env=server.env, capture_output=True, text=True, timeout=60)
    got = {name: [p for _, _, p in note_ons(dump.events())]
           for name, dump in (("first", first), ("second", second))}
    if done.returncode != 0 or done.stdout != "p: ran\n" or got != {"first": [60, 61, 62],
                                                                     "second": [60, 61, 62]}:
        failures.append(f"two outputs: exit {done.returncode}, stdout {done.stdout!r}, "
                        f"stderr {done.stderr!r}, notes {got}")


def check_input(vyr, server, peer, tmp, failures, notes=10):
    melody = [40 + i % 60 for i in range(notes)]
    lines = ["obj in notein",
             # recording: the pitch, then the time since the last note, then the timer anew
             "obj rec scrivlet rec", "obj tm timer", "obj tp trigger b 0 i",
             "connect in 1 rec 2", "connect in 0 tp 0", "connect tp 2 rec 1",
             "connect tp 1 tm 1", "connect tm 0 rec 0", "connect tp 0 tm 0", "send rec record",
             # following: the band knows the melody, each note with its accompaniment
             "obj band scrivlet band", "obj bt trigger 0 i", "obj mk makenote 100 50",
             "obj out noteout", "connect in 1 band 2", "connect in 0 bt 0",
             "connect bt 1 band 1", "connect bt 0 band 0", "connect band 4 out 2",
             "connect band 1 mk 0", "connect band 2 mk 1", "connect band 3 mk 2",
             "connect mk 0 out 0", "connect mk 1 out 1", "send band record"]
    for i, p in enumerate(melody):
        lines += [f"send band list {0 if i == 0 else 100} {p - 24} 90 50 2",
                  f"send band list 0 {p} 100 50 1"]
    lines += ["send band stop", "send band follow 0", f"advance {notes * 100 + 2500}",
              "send rec dump"]
    script = write(tmp, "follow.vyr", lines)
    peer.received.clear()
    peer.sent.clear()
    proc = subprocess.Popen([vyr, "--midi-in", "jack:keys:out", "--midi-out", "jack:ears:in",
                             "--script", script], env=server.env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 20
        while "vyr:midi_in" not in peer.connected_to("keys:out"):
            if proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("vyr:midi_in was not connected")
            time.sleep(0.01)
        start = peer.frame_now() + int(400 * MS)
        for i, p in enumerate(melody):
            at = start + int(i * 100 * MS)
            peer.to_send.append((at, bytes([0x90, p, 100])))
            peer.to_send.append((at + int(50 * MS), bytes([0x80, p, 0])))
        out, err = proc.communicate(timeout=120)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    if proc.returncode != 0:
        failures.append(f"input: vyr exited {proc.returncode}: {err}")
        return
    if peer.to_send:
        failures.append("input: vyr ended before the peer had played")
        return
    sent = note_ons(list(peer.sent))
    # The peer's two clients share JACK's frame clock: the answer's frame against the note's.
    answers = [(f, p) for f, c, p in note_ons(list(peer.received)) if c == 2]
    if [p - 24 for _, _, p in sent] != [p for _, p in answers]:
        failures.append(f"input: accompaniment {[p for _, p in answers]} for {melody}")
        return
    latencies = [(a[0] - s[0]) / MS for s, a in zip(sent, answers)]
    if latencies:
        p50, p99, worst = percentiles(latencies)
        print(f"input to accompaniment, {notes} notes (ms): "
              f"p50 {p50:.3f} p99 {p99:.3f} worst {worst:.3f}")
        limit = PERIOD / MS + 1
        if worst > limit or min(latencies) < 0:
            failures.append(Timing(f"input: accompaniment {min(latencies):.3f}..{worst:.3f} ms "
                                   f"after the note (at most {limit:.3f})"))
    events = [tuple(map(int, m.groups())) for m in re.finditer(
        r"^scrivlet: EVENT time:(-?\d+) pit:(-?\d+) vel:(-?\d+) dur:(-?\d+)", out, re.M)]
    if [e[1] for e in events] != melody:
        failures.append(f"input: recorded {events}")
        return
    # The recording patch truncates each time since the last input (a note-on or a note-off)
    # to whole ms: two truncations lie between two note-ons, one inside a note.
    spacing = [b[0] - a[0] for a, b in zip(events, events[1:])]
    if any(not 98 <= s <= 100 for s in spacing) or any(not 49 <= e[3] <= 50 for e in events):
        failures.append(f"input: recorded times {spacing}, durations {[e[3] for e in events]}")


def main():
    vyr = sys.argv[1]
    if not shutil.which("jackd"):
        skip("jackd is not installed")
    try:
        import jack  # noqa: F401
    except ImportError:
        skip("python3-jack-client is not installed")
    failures = []
    with tempfile.TemporaryDirectory() as tmp, JackServer() as server:
        peer = Peer(server)
        try:
            check_errors(vyr, server, tmp, failures)
            failures += measured_twice(check_playback, vyr, server, peer, tmp)
            check_two_outputs(vyr, server, peer, tmp, failures)
            failures += measured_twice(check_input, vyr, server, peer, tmp)
        finally:
            peer.close()
    report("live JACK MIDI", failures)


if __name__ == "__main__":
    main()
