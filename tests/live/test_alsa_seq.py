"""The ALSA sequencer ports. Where the machine has no /dev/snd/seq, vyr says so and exits 2
before anything runs (and the ports themselves are not played: the test skips, saying why);
where it has one, a note played out of vyr:midi_out comes back in through vyr:midi_in,
connected to it, and reaches notein."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from livelib import report, skip  # noqa: E402

DEVICE = "/dev/snd/seq"


def main():
    vyr = sys.argv[1]
    failures = []
    if not os.access(DEVICE, os.R_OK | os.W_OK):
        expected = f"no ALSA sequencer on this machine ({DEVICE} is missing or not accessible)"
        # The second pair has a print before the option: it stays silent.
        for before, option, port in (([], "--midi-out", "alsa"), ([], "--midi-in", "alsa:20:0"),
                                     (["--obj", "p print p", "--send", "p ran"], "--midi-out",
                                      "alsa"),
                                     (["--obj", "p print p", "--send", "p ran"], "--midi-in",
                                      "alsa:20:0")):
            done = subprocess.run([vyr, *before, option, port, "--run"], capture_output=True,
                                  text=True, timeout=60)
            want = f"vyr: {option[2:]}: alsa: {expected}\n"
            if done.returncode != 2 or done.stderr != want or done.stdout:
                failures.append(f"{before} {option} {port}: exit {done.returncode}, "
                                f"{done.stderr!r}; expected exit 2 and {want!r}")
        if failures:
            report("ALSA sequencer", failures)
        skip(f"{DEVICE} is absent: the refusal was checked, the ports were not played")
    script = ["obj in notein", "obj got print got", "connect in 0 got 0", "obj o noteout",
              "send o list 60 100 1", "send o list 60 0 1", "advance 300"]
    path = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"alsa-{os.getpid()}.vyr")
    with open(path, "w") as f:
        f.write("\n".join(script) + "\n")
    try:
        done = subprocess.run([vyr, "--midi-out", "alsa", "--midi-in", "alsa:vyr:midi_out",
                               "--script", path], capture_output=True, text=True, timeout=60)
    finally:
        os.unlink(path)
    if done.returncode != 0 or done.stdout.splitlines().count("got: 60") != 2:
        failures.append(f"loop back: exit {done.returncode}, {done.stdout!r}, {done.stderr!r}")
    report("ALSA sequencer", failures)


if __name__ == "__main__":
    main()
