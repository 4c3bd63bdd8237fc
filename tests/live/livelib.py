"""Shared helpers of the live checks: a private JACK server with its dummy driver, started and
stopped by its process id, and a peer client that sends MIDI into vyr and records what comes
back, each event with its frame."""
import collections
import fcntl
import os
import subprocess
import sys
import time

SKIP = 77  # ctest's skip code (SKIP_RETURN_CODE)
RATE = 48000
PERIOD = 256


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(SKIP)


class JackServer:
    """jackd -d dummy on a private name; the server's clients find it by JACK_DEFAULT_SERVER."""

    def __init__(self):
        # JACK servers of one user share their metadata files (/dev/shm/jack_db-UID): one that
        # ends removes them under another one's clients. One test server at a time, across
        # every test run on the machine.
        self.lock = open(os.path.join("/tmp", f"vyr-live-jack-{os.getuid()}.lock"), "w")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.name = f"vyrtest{os.getpid()}"
        env = dict(os.environ, JACK_NO_AUDIO_RESERVATION="1")
        self.proc = subprocess.Popen(
            ["jackd", "-n", self.name, "-d", "dummy", "-r", str(RATE), "-p", str(PERIOD)],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        self.env = dict(os.environ, JACK_DEFAULT_SERVER=self.name)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.lock.close()


class Peer:
    """Two JACK clients of the test, so that the graph runs keys -> vyr -> ears in one cycle:
    'keys' with the MIDI port out, whose events are placed at their frames, and 'ears' with
    the MIDI port in, whose received events are kept with theirs."""

    def __init__(self, server):
        import jack
        # libjack's own lines while the server comes up say nothing the test does not.
        jack.set_error_function(lambda message: None)
        jack.set_info_function(lambda message: None)
        deadline = time.monotonic() + 10
        while True:
            try:
                self.keys = jack.Client("keys", servername=server.name, no_start_server=True)
                break
            except jack.JackOpenError:
                if server.proc.poll() is not None or time.monotonic() > deadline:
                    raise AssertionError("the JACK dummy server did not start: " +
                                         server.proc.stderr.read().decode(errors="replace"))
                time.sleep(0.05)
        self.ears = jack.Client("ears", servername=server.name, no_start_server=True)
        self.outport = self.keys.midi_outports.register("out")
        self.inport = self.ears.midi_inports.register("in")
        self.received = collections.deque()
        self.to_send = collections.deque()
        self.sent = collections.deque()
        self.keys.set_process_callback(self._play)
        self.ears.set_process_callback(self._listen)
        self.keys.activate()
        self.ears.activate()

    def _listen(self, frames):
        start = self.ears.last_frame_time
        for offset, data in self.inport.incoming_midi_events():
            self.received.append((start + offset, bytes(data)))

    def _play(self, frames):
        start = self.keys.last_frame_time
        self.outport.clear_buffer()
        while self.to_send and self.to_send[0][0] - start < frames:
            frame, data = self.to_send.popleft()
            offset = max(0, frame - start)
            self.outport.write_midi_event(offset, data)
            self.sent.append((start + offset, data))

    def frame_now(self):
        return self.keys.frame_time

    def connected_to(self, port):
        return [p.name for p in self.keys.get_all_connections(port)]

    def close(self):
        for c in (self.keys, self.ears):
            c.deactivate()
            c.close()


class Dump:
    """jack_midi_dump (a C client of JACK's own examples) as the receiving end: its port
    NAME:input keeps every event with its frame (counted from its own start), with no
    interpreter in its audio thread to make it late."""

    def __init__(self, server, name, peer):
        self.proc = subprocess.Popen(["stdbuf", "-oL", "jack_midi_dump", "-a", name],
                                     env=server.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.port = f"{name}:input"
        deadline = time.monotonic() + 10
        while not peer.keys.get_ports(self.port):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("jack_midi_dump did not start")
            time.sleep(0.01)

    def events(self):
        """Ends it; (frame, bytes) of what it received."""
        time.sleep(0.2)
        self.proc.terminate()
        out, _ = self.proc.communicate(timeout=10)
        found = []
        for line in out.splitlines():
            frame, _, rest = line.partition(":")
            words = rest.split()
            data = []
            for w in words:
                if len(w) != 2:
                    break
                data.append(int(w, 16))
            if frame.strip().lstrip("-").isdigit() and data:
                found.append((int(frame), bytes(data)))
        return found


def note_ons(events):
    """(frame, channel, pitch) of every note-on with a velocity above 0."""
    return [(f, (d[0] & 15) + 1, d[1]) for f, d in events
            if len(d) == 3 and d[0] & 0xF0 == 0x90 and d[2] > 0]


class Timing(str):
    """A finding of timing alone, on notes that all came right."""


def measured_twice(check, *args):
    """The findings of a check; when it found nothing but timing, the check runs once more and
    its second findings stand. A shared machine loaded past its cores can delay the scheduler
    thread in one run; a fault of the engine shows in both."""
    first = []
    check(*args, first)
    if not first or not all(isinstance(f, Timing) for f in first):
        return first
    print("timing off in the first run, measured again:", "; ".join(first))
    second = []
    check(*args, second)
    return second


def percentiles(values):
    s = sorted(values)
    pick = lambda q: s[min(len(s) - 1, int(q * (len(s) - 1) + 0.5))]
    return pick(0.5), pick(0.99), s[-1]


def report(name, failures):
    if failures:
        print(f"{name}: FAILED")
        for f in failures:
            print(f"  {f}")
        sys.exit(1)
    print(f"{name}: ok")
