"""The built-in synth heard live (--audio): through FluidSynth's JACK driver under a private
dummy server, a sequence alternating A4 and E5 200 ms apart sounds in that order, each pitch's
notes 400 ms apart within 1 ms, in the frames a client of the test records. A driver that does
not exist or cannot start, and a SoundFont that is not there, exit 2 before anything runs."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from livelib import PERIOD, RATE, JackServer, Timing, measured_twice, report, skip  # noqa: E402

SOUNDFONT = "/usr/share/sounds/sf2/default-GM.sf2"
PITCHES = [69, 76, 69, 76, 69]  # A4 (440 Hz) and E5 (659 Hz)


def check_errors(vyr, server, failures):
    nowhere = dict(os.environ, JACK_DEFAULT_SERVER="vyr-nobody-runs-this")
    cases = [
        (["--audio", "beeper"], server.env,
         "vyr: audio: unknown driver 'beeper' (jack, alsa or pulseaudio)"),
        (["--audio", "jack"], nowhere,
         "vyr: audio: cannot start FluidSynth's jack driver (is its sound server running?)"),
        (["--soundfont", "/nonexistent/x.sf2", "--audio", "jack"], server.env, "vyr: soundfont: "),
        # A print before the option stays silent: the driver is refused before anything runs.
        (["--obj", "p print p", "--send", "p ran", "--audio", "beeper"], server.env,
         "vyr: audio: unknown driver 'beeper'"),
        (["--obj", "p print p", "--send", "p ran", "--audio", "jack"], nowhere,
         "vyr: audio: cannot start FluidSynth's jack driver"),
    ]
    if not os.path.exists("/dev/snd"):
        cases.append((["--audio", "alsa"], server.env,
                      "vyr: audio: cannot start FluidSynth's alsa driver"))
    for args, env, expected in cases:
        done = subprocess.run([vyr, *args], env=env, capture_output=True, text=True, timeout=120)
        if done.returncode != 2 or not done.stderr.startswith(expected) or done.stdout:
            failures.append(f"{args}: exit {done.returncode}, stderr {done.stderr!r}; expected "
                            f"exit 2 and {expected!r}")


def record(vyr, server, tmp):
    """Runs vyr playing PITCHES 200 ms apart and returns the mono signal the test heard."""
    import jack
    import numpy as np
    jack.set_error_function(lambda message: None)
    ears = jack.Client("ears", servername=server.name, no_start_server=True)
    ports = [ears.inports.register(f"in_{i}") for i in (1, 2)]
    blocks = []

    @ears.set_process_callback
    def process(frames):
        blocks.append((ears.last_frame_time, ports[0].get_array().copy()))

    ears.activate()
    script = os.path.join(tmp, "play.vyr")
    # a sequence played through a delay loop, starting once the synth has been heard from
    lines = ["obj seq scrivlet played", "obj wait delay", "obj mk makenote 100 150",
             "obj out noteout 1", "connect seq 0 wait 0", "connect wait 0 seq 0",
             "connect seq 1 mk 0", "connect seq 2 mk 1", "connect seq 3 mk 2",
             "connect mk 0 out 0", "connect mk 1 out 1", "send seq record"]
    lines += [f"send seq list {0 if i == 0 else 200} {p} 100 150" for i, p in enumerate(PITCHES)]
    lines += ["send seq stop", "advance 500", "send seq start", "run 5000", "advance 800"]
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    proc = subprocess.Popen([vyr, "--audio", "jack", "--script", script], env=server.env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 60
        while True:
            outs = ears.get_ports("vyr-synth", is_audio=True, is_output=True)
            if len(outs) >= 2:
                try:
                    ears.connect(outs[0], ports[0])
                    break
                except jack.JackErrorCode:
                    pass  # the port is there, its client not active yet
            if proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("vyr-synth's ports did not appear: " + proc.stderr.read())
            time.sleep(0.01)
        out, err = proc.communicate(timeout=120)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        ears.deactivate()
        ears.close()
    if proc.returncode != 0:
        raise AssertionError(f"vyr exited {proc.returncode}: {err}")
    start = blocks[0][0]
    signal = np.zeros(blocks[-1][0] - start + len(blocks[-1][1]), dtype=np.float32)
    for frame, data in blocks:
        signal[frame - start:frame - start + len(data)] = data
    return signal


def frequency(pitch):
    return 440 * 2 ** ((pitch - 69) / 12)


def onsets_of(signal, pitch, hop=32, size=2048):
    """The frames at which the sound at the pitch's fundamental rises through a third of its
    loudest (interpolated between hops): each note's attack, the same for every note of one
    pitch, whatever else still sounds."""
    import numpy as np
    f = frequency(pitch)
    t = np.arange(size) / RATE
    probe = np.hanning(size) * np.exp(-2j * np.pi * f * t)
    starts = range(0, len(signal) - size, hop)
    level = np.array([abs(np.dot(signal[i:i + size], probe)) for i in starts])
    rise = level.max() / 3
    found = []
    for k in range(1, len(level)):
        if level[k - 1] < rise <= level[k]:
            frac = (rise - level[k - 1]) / (level[k] - level[k - 1])
            found.append((k - 1 + frac) * hop)
    return found


def check_heard(vyr, server, tmp, failures):
    """The notes played through the live synth, heard in the recorded signal: each pitch's
    notes on their spacing, in the order played."""
    signal = record(vyr, server, tmp)
    # Notes of one pitch lie 400 ms apart, and the two pitches alternate 200 ms apart.
    heard = {p: onsets_of(signal, p) for p in set(PITCHES)}
    want = {p: [i for i, q in enumerate(PITCHES) if q == p] for p in set(PITCHES)}
    for p in heard:
        if len(heard[p]) != len(want[p]):
            failures.append(f"{len(heard[p])} notes of {frequency(p):.0f} Hz heard for "
                            f"{len(want[p])} played")
    if not failures:
        spacing = []
        for p in heard:
            for (a, i), (b, j) in zip(zip(heard[p], want[p]), list(zip(heard[p], want[p]))[1:]):
                spacing.append((b - a) / RATE * 1000 - 200 * (j - i))
        order = sorted((f, p) for p in heard for f in heard[p])
        print("spacing error of notes of one pitch (ms):", " ".join(f"{e:.2f}" for e in spacing))
        # Within 1 ms as a rule; a scheduler thread woken later than the lead margin puts that
        # one note at the start of its period, never later.
        late = [e for e in spacing if abs(e) > 1]
        if len(late) > 1 or any(abs(e) > PERIOD / RATE * 1000 + 1 for e in late):
            failures.append(Timing(f"notes of one pitch off their spacing by {spacing} ms (1 as "
                                   f"a rule, one period and 1 at worst)"))
        if [p for _, p in order] != PITCHES:
            failures.append(f"pitches heard in the order {[p for _, p in order]}")


def main():
    vyr = sys.argv[1]
    try:
        import jack  # noqa: F401
        import numpy  # noqa: F401
    except ImportError:
        skip("python3-jack-client or python3-numpy is not installed")
    if not os.path.exists(SOUNDFONT):
        skip(f"{SOUNDFONT} (fluid-soundfont-gm) is not installed")
    failures = []
    with tempfile.TemporaryDirectory() as tmp, JackServer() as server:
        check_errors(vyr, server, failures)
        failures += measured_twice(check_heard, vyr, server, tmp)
    report("live synth", failures)


if __name__ == "__main__":
    main()
