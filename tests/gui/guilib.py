"""Shared helpers of the window checks: an Xvfb of the test's own on a free display, vyr --gui
--stdin with its standard output read as it comes (each line with the time it arrived), and the
X tools that find, measure and photograph windows."""
import os
import queue
import shutil
import signal
import subprocess
import threading
import time

TIMEOUT = 20
TOOLS = ("Xvfb", "xdotool", "xwininfo", "import", "compare", "identify")


def unavailable():
    """Why the window checks cannot run here, or None."""
    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        return "not installed: " + " ".join(missing)
    return None


class Xvfb:
    """An X server on a display that it finds free itself, stopped by its process id."""

    def __init__(self):
        r, w = os.pipe()
        # -noreset: a server that resets whenever its last client leaves refuses the next one
        # that comes meanwhile, and the checks start one vyr after another.
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1400x1000x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        with os.fdopen(r, "rb") as f:
            number = f.readline().strip()
        if not number:
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode()

    def stop(self):
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGTERM)
            self.proc.wait(timeout=10)


class Vyr:
    """vyr --gui --stdin; a thread reads its standard output, keeping each line with the
    monotonic time it arrived."""

    def __init__(self, vyr, display, args, cwd, env=None):
        # Under the leak checker, what the toolkit keeps until exit is not ours.
        supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        self.env = dict(env or os.environ, DISPLAY=display, LSAN_OPTIONS=f"suppressions={supp}",
                        NO_AT_BRIDGE="1")
        self.proc = subprocess.Popen([vyr, "--gui", "--stdin", *args], cwd=cwd, env=self.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, bufsize=1)
        self.marks = 0
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put((time.monotonic(), line.rstrip("\n")))
        self.lines.put((time.monotonic(), None))

    def send(self, *lines):
        for line in lines:
            self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def ask_timed(self, *lines):
        """Runs the lines, then returns (arrival time, line) of what was printed up to their
        end, earlier lines included."""
        self.marks += 1
        mark = f"-- mark {self.marks} --"
        self.send(*lines, "echo " + mark)
        out = []
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            try:
                at, line = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                break
            if line is None:
                raise RuntimeError("vyr ended: " + self.proc.stderr.read())
            if line == mark:
                return out
            out.append((at, line))
        raise RuntimeError(f"vyr did not answer {lines[0] if lines else 'echo'}")

    def ask(self, *lines):
        """Runs the lines, then returns what was printed up to their end."""
        return [line for _, line in self.ask_timed(*lines)]

    def ended(self, timeout=TIMEOUT):
        """vyr's exit status once it ended by itself, or None when it is still running after
        `timeout` seconds."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def expect_end(self, tag, failures, timeout=15):
        """Waits for vyr to end by itself (after a quit or a close) and notes a hang or an exit
        status other than 0 under `tag`."""
        status = self.ended(timeout)
        if status is None:
            failures.append(f"{tag}: vyr hung")
        elif status != 0:
            failures.append(f"{tag}: exit {status}{self.why_ended()}")

    def why_ended(self):
        """'' while vyr runs; else its status and the end of its standard error."""
        if self.proc.poll() is None:
            return ""
        err = self.proc.stderr.read()
        # A sanitizer's report says what happened in its summary lines.
        summary = [line for line in err.splitlines() if line.startswith("SUMMARY:")]
        return f" (vyr ended with {self.proc.returncode}: {' '.join(summary) or err[-3000:]})"

    def stop(self):
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGKILL)
            self.proc.wait()


def x(env, *args):
    return subprocess.run(list(args), env=env, check=True, capture_output=True, text=True,
                          timeout=TIMEOUT).stdout


def find_window(env, name, present=True, vyr=None):
    """The id of the visible window titled `name`, waiting for it (or for its going) while
    `vyr`, when given, runs."""
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        if vyr and vyr.proc.poll() is not None:
            raise RuntimeError(f"vyr ended with {vyr.proc.returncode}: "
                               + vyr.proc.stderr.read()[-3000:])
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"],
                               env=env, capture_output=True, text=True).stdout.split()
        if bool(found) == present:
            return found[0] if found else None
        time.sleep(0.05)
    raise RuntimeError(f"window {name} {'never came' if present else 'stayed'}")


def geometry(env, window):
    info = {}
    for line in x(env, "xwininfo", "-id", window).splitlines():
        key, _, value = line.strip().partition(":")
        info[key] = value.strip()
    return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
            int(info["Width"]), int(info["Height"]))


def differing_pixels(env, a, b):
    """How many pixels of two pictures differ (ImageMagick's compare), or None when their sizes
    do not match."""
    r = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], env=env, capture_output=True,
                       text=True, timeout=TIMEOUT)
    try:
        return int(float(r.stderr.split()[0]))
    except (ValueError, IndexError):
        return None
