#!/usr/bin/env python3
"""What the windows take from a real X display, beyond the clicks and drags of test_windows.py:
the mouse wheel over the editor, typing into one of its fields (Return sets the value, Escape
leaves it), the limits of its size, and GTK's file chooser for a "write" without a name (a
queued --dialog answer comes first). One vyr --gui --stdin run on an Xvfb of its own, driven by
xdotool; every step waits on what it is after (a window, a size, a file), never on time alone.

Usage: test_window_input.py VYR WM_CLOSE FIXTURES"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "peers"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peerlib import report  # noqa: E402
from guilib import (TIMEOUT, Vyr, Xvfb, differing_pixels, find_window, geometry,  # noqa: E402
                    unavailable, x)

SETUP = ["obj s scrivlet @patching_rect 20 20 90 22", "send s read editor_two_tracks.mid"]


def events(dump):
    return sorted(line for line in dump if line.startswith("scrivlet: EVENT"))


def headless_snapshot(vyr_path, work, steps, picture):
    """The editor after the same steps in a headless vyr, painted into `picture`."""
    script = os.path.join(work, "headless.vyr")
    with open(script, "w") as f:
        f.write("\n".join(SETUP + ["send s open"] + steps + [f"window-snapshot {picture}"]) + "\n")
    subprocess.run([vyr_path, "--script", script], cwd=work, check=True, capture_output=True,
                   timeout=TIMEOUT)
    return os.path.join(work, picture)


def wait_for(what, condition):
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise RuntimeError(f"{what} never came")


def main(vyr_path, wm_close, fixtures):
    why = unavailable()
    if why:
        print("skipped:", why)
        return 77
    failures = []
    server = Xvfb()
    work = tempfile.mkdtemp()
    vyr = None
    try:
        shutil.copy(os.path.join(fixtures, "editor_two_tracks.mid"), work)
        args = []
        for line in SETUP:
            command, _, rest = line.partition(" ")
            args += ["--" + command, rest]
        vyr = Vyr(vyr_path, server.name, args, work)
        env = vyr.env
        find_window(env, "vyr", vyr=vyr)
        # Opened once the patch's window is up, the editor lies over it.
        vyr.send("send s open")
        editor = find_window(env, "scrivlet", vyr=vyr)
        original = events(vyr.ask("send s dump"))

        # A click on E3 (64, from 500 ms on track 1) selects it; a click on the pitch field,
        # digits and Return set it; a digit and Escape leave it as it was.
        x(env, "xdotool", "mousemove", "--window", editor, "400", "150", "click", "1")
        x(env, "xdotool", "mousemove", "--window", editor, "560", "28", "click", "1")
        x(env, "xdotool", "windowfocus", "--sync", editor, "key", "7", "2", "Return")
        typed = events(vyr.ask("send s dump"))
        wanted = sorted(line.replace("pit:64", "pit:72") if "time:500 pit:64" in line else line
                        for line in original)
        if typed != wanted or typed == original:
            failures.append(f"typing 7 2 Return into the pitch field gave {typed}, not {wanted}")
        x(env, "xdotool", "mousemove", "--window", editor, "560", "28", "click", "1")
        x(env, "xdotool", "windowfocus", "--sync", editor, "key", "5", "Escape")
        left = events(vyr.ask("send s dump"))
        if left != typed:
            failures.append(f"typing 5 Escape changed the notes to {left}")

        # The wheel scrolls the editor as the headless wheel does (a click down is -1).
        before = os.path.join(work, "before-wheel.png")
        vyr.ask("window-snapshot " + before)
        x(env, "xdotool", "mousemove", "--window", editor, "450", "250", "click", "--repeat",
          "3", "--delay", "30", "5")
        after = os.path.join(work, "wheeled.png")
        vyr.ask("window-snapshot " + after)
        steps = ["window-mouse move 400 150", "window-mouse down 400 150", "window-mouse up 400 150",
                 "window-type edit_pitch 72", "window-mouse move 450 250"]
        reference = headless_snapshot(vyr_path, work,
                                      steps + ["window-mouse wheel 450 250 0 0 -1"] * 3,
                                      "wheeled-headless.png")
        moved = differing_pixels(env, before, after)
        if not moved:
            failures.append(f"three turns of the wheel changed {moved} pixels")
        diff = differing_pixels(env, after, reference)
        if diff != 0:
            failures.append(f"after the wheel the editor differs from the headless one in {diff} "
                            "pixels")

        # The window keeps to its limits, 550 by 250 up to 2000 by 2000, and the view with it.
        probe = os.path.join(work, "probe.png")
        for asked, kept in (((300, 200), (550, 250)), ((2500, 1800), (2000, 1800)),
                            ((1000, 2400), (1000, 2000)), ((700, 400), (700, 400))):
            x(env, "xdotool", "windowsize", editor, *map(str, asked))
            try:
                wait_for(f"{kept} for {asked}", lambda: geometry(env, editor)[2:] == kept)

                def view_size():
                    vyr.ask(f"window-snapshot {probe}")
                    return x(env, "identify", "-format", "%wx%h", probe) == "%dx%d" % kept
                wait_for(f"a view of {kept}", view_size)
            except RuntimeError as e:
                failures.append(f"asked for {asked}: {e} (the window is {geometry(env, editor)})")

        # "write" without a name: GTK's Save chooser; the path typed there and Return write it.
        chosen = os.path.join(work, "chosen.mid")
        vyr.send("send s write")
        chooser = find_window(env, "Save", vyr=vyr)
        x(env, "xdotool", "windowfocus", "--sync", chooser, "key", "ctrl+a")
        x(env, "xdotool", "type", "--window", chooser, chosen)
        x(env, "xdotool", "key", "--window", chooser, "Return")
        try:
            wait_for("the chosen file", lambda: os.path.exists(chosen)
                     and os.path.getsize(chosen) > 0)
            find_window(env, "Save", present=False, vyr=vyr)
            with open(chosen, "rb") as f:
                if f.read(4) != b"MThd":
                    failures.append("the file chosen in the Save chooser is not MIDI")
        except RuntimeError as e:
            failures.append(f"the Save chooser: {e}")
        heard = vyr.ask()
        if any("error" in line for line in heard):
            failures.append(f"the write through the chooser said {heard}")

        # A queued answer is taken first: no chooser comes.
        queued = os.path.join(work, "queued.mid")
        heard = vyr.ask(f"dialog {queued}", "send s write")
        if not os.path.exists(queued) or any("error" in line for line in heard):
            failures.append(f"the queued answer wrote nothing: {heard}")
        shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Save$"], env=env,
                               capture_output=True, text=True).stdout.split()
        if shown:
            failures.append("a chooser came although an answer was queued")

        vyr.send("quit")
        vyr.expect_end("quit", failures)
    finally:
        if vyr:
            vyr.stop()
        server.stop()
        if os.environ.get("GUI_TEST_KEEP"):
            print("kept", work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return report(failures)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
