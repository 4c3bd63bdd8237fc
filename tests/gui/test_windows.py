#!/usr/bin/env python3
"""Windows on a real X display: an Xvfb of this test's own on a free display, real pointer and
key events from xdotool, the window system's own pictures of the windows (ImageMagick's import),
and the close message a window manager sends. One vyr --gui --stdin run opens the editor by a
double click on the sequencer's box, and is asked through its standard input what it holds.

Usage: test_windows.py VYR WM_CLOSE FIXTURES"""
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


def screen_equals_snapshot(env, vyr, window, work, tag):
    """Whether the window on screen shows the pixels of --window-snapshot, once it has painted."""
    snap = os.path.join(work, f"{tag}-snapshot.png")
    shot = os.path.join(work, f"{tag}-screen.png")
    vyr.ask(f"window-snapshot {snap}")
    diff = None
    for _ in range(40):
        x(env, "import", "-window", window, shot)
        diff = differing_pixels(env, snap, shot)
        if diff == 0:
            return True, 0
        time.sleep(0.05)
    return False, diff


def headless(vyr_path, work, lines):
    """The same steps in a headless vyr, for what the window must equal."""
    script = os.path.join(work, "headless.vyr")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    return subprocess.run([vyr_path, "--script", script], cwd=work, capture_output=True,
                          text=True, timeout=TIMEOUT).stdout.splitlines()


def events(dump):
    return [line for line in dump if "EVENT" in line and line.startswith("scrivlet:")]


def marked(out):
    """The events dumped before each '-- NAME --' line of a headless run, by NAME."""
    by_mark, lines = {}, []
    for line in out:
        if line.startswith("-- ") and line.endswith(" --"):
            by_mark[line[3:-3]], lines = events(lines), []
        else:
            lines.append(line)
    return by_mark


def changed_events(vyr, before):
    """The events of a dump once they differ from `before` (the window takes real events in its
    own time), or the last dump after a while."""
    deadline = time.monotonic() + 5
    while True:
        now = events(vyr.ask("send s dump"))
        if now != before or time.monotonic() > deadline:
            return now
        time.sleep(0.05)


def snapshot_as(env, vyr, work, tag):
    """Pixels by which the window's snapshot TAG.png differs from TAG-headless.png, once the
    window has taken the events sent to it (or after a while)."""
    shot, want = os.path.join(work, f"{tag}.png"), os.path.join(work, f"{tag}-headless.png")
    deadline = time.monotonic() + 5
    while True:
        vyr.ask(f"window-snapshot {shot}")
        diff = differing_pixels(env, shot, want)
        if diff == 0 or time.monotonic() > deadline:
            return diff
        time.sleep(0.05)


# Keys pressed on the selected note, each with the earlier step whose sequence it must give
# again (None: a new one). Alt+Right moves it 10 ms off the grid, for Ctrl+Q to bring back.
KEY_STEPS = [("Right", None), ("ctrl+z", "dragged"), ("ctrl+shift+z", "Right"),
             ("alt+Right", None), ("ctrl+q", "Right")]
# The horizontal scroll bar of the editor at 920 by 540.
TIME_BAR = "902x18+0+522"


def main(vyr_path, wm_close, fixtures):
    why = unavailable()
    if why:
        print("skipped:", why)
        return 77
    failures = []
    for env, why in ((dict((k, v) for k, v in os.environ.items() if k != "DISPLAY"), "unset"),
                     (dict(os.environ, DISPLAY=":4711"), "unreachable")):
        r = subprocess.run([vyr_path, "--gui", "--obj", "s scrivlet"], env=env,
                           capture_output=True, text=True, timeout=TIMEOUT)
        if r.returncode != 2 or "cannot show windows" not in r.stderr:
            failures.append(f"DISPLAY {why}: exit {r.returncode}, {r.stderr!r}")

    server = Xvfb()
    work = tempfile.mkdtemp()
    vyr = None
    try:
        shutil.copy(os.path.join(fixtures, "editor_two_tracks.mid"), work)
        setup = ["obj s scrivlet @patching_rect 20 20 90 22",
                 "obj m message @text hello @patching_rect 20 80 60 22",
                 "trace m", "send s read editor_two_tracks.mid"]
        args = []
        for line in setup:
            command, _, rest = line.partition(" ")
            args += ["--" + command, rest]
        vyr = Vyr(vyr_path, server.name, args, work)
        env = vyr.env

        top = find_window(env, "vyr")
        tx, ty, tw, th = geometry(env, top)
        # The patch's view lies below the menu bar, at the bottom of the window.
        view_y = th - 300
        x(env, "xdotool", "mousemove", "--window", top, "40", str(view_y + 90), "click", "1")
        heard = vyr.ask()
        if "m 0 hello" not in heard:
            failures.append(f"a click on the message box sent nothing: {heard}")

        x(env, "xdotool", "mousemove", "--window", top, "50", str(view_y + 30), "click",
          "--repeat", "2", "--delay", "60", "1")
        editor = find_window(env, "scrivlet")
        vyr.ask()
        if geometry(env, editor) != (100, 100, 920, 540):
            failures.append(f"the editor is at {geometry(env, editor)}, not 100 100 920 540")
        same, diff = screen_equals_snapshot(env, vyr, editor, work, "opened")
        if not same:
            failures.append(f"the opened editor differs from its snapshot in {diff} pixels")

        # A real click on a note selects it as the headless click does.
        # E3 (64) from 500 to 1000 ms on track 1, in the view of the whole sequence.
        x(env, "xdotool", "mousemove", "--window", editor, "400", "150", "click", "1")
        shown = vyr.ask("window-enabled", "window-snapshot clicked.png")
        reference = headless(vyr_path, work, [
            "obj s scrivlet", "send s read editor_two_tracks.mid", "send s open",
            "window-mouse move 400 150", "window-mouse down 400 150", "window-mouse up 400 150",
            "window-enabled", "window-snapshot clicked-headless.png",
            "window-mouse down 400 150", "window-mouse drag 480 150", "window-mouse drag 560 133",
            "window-mouse up 560 133",
            "send s dump", "echo -- dragged --",
            *[line for keys, _ in KEY_STEPS
              for line in (f"window-key {keys}", "send s dump", f"echo -- {keys} --")],
            "window-mouse move 400 150", "window-snapshot unzoomed-headless.png",
            "window-mouse wheel 400 150 1 0 1", "window-snapshot zoomed-headless.png"])
        reference_after = marked(reference)
        if shown != reference[:1]:
            failures.append(f"after a real click: {shown}, headless: {reference[:1]}")
        diff = differing_pixels(env, os.path.join(work, "clicked.png"),
                                os.path.join(work, "clicked-headless.png"))
        if diff != 0:
            failures.append(f"the clicked editor differs from the headless one in {diff} pixels")

        # A drag moves it.
        x(env, "xdotool", "mousemove", "--window", editor, "400", "150", "mousedown", "1",
          "mousemove", "--window", editor, "480", "150", "mousemove", "--window", editor, "560",
          "133", "mouseup", "1")
        dragged = events(vyr.ask("send s dump"))
        if dragged != reference_after["dragged"] or dragged == events(headless(
                vyr_path, work, ["obj s scrivlet", "send s read editor_two_tracks.mid",
                                 "send s dump"])):
            failures.append(f"the drag gave {dragged}, headless {reference_after['dragged']}")

        # Real keys edit the selected note, undo and redo, as the headless keys do.
        seen = {"dragged": dragged}
        previous = "dragged"
        for keys, same_as in KEY_STEPS:
            x(env, "xdotool", "windowfocus", "--sync", editor, "key", *keys.split())
            # Each step changes the sequence: wait for that before comparing.
            seen[keys] = changed_events(vyr, seen[previous])
            if seen[keys] != reference_after[keys]:
                failures.append(f"{keys} gave {seen[keys]}, headless {reference_after[keys]}")
            if same_as and seen[keys] != seen[same_as]:
                failures.append(f"{keys} gave {seen[keys]}, not the sequence {same_as} gave")
            previous = keys

        # Ctrl+wheel zooms time around the pointer, and the scroll bar follows, as headless.
        x(env, "xdotool", "mousemove", "--window", editor, "400", "150")
        diff = snapshot_as(env, vyr, work, "unzoomed")
        if diff != 0:
            failures.append(f"under the pointer, the editor differs from the headless one in "
                            f"{diff} pixels")
        x(env, "xdotool", "keydown", "ctrl", "click", "4", "keyup", "ctrl")
        diff = snapshot_as(env, vyr, work, "zoomed")
        if diff != 0:
            failures.append(f"after Ctrl+wheel, the editor differs from the headless one in "
                            f"{diff} pixels")
        same, diff = screen_equals_snapshot(env, vyr, editor, work, "zoomed")
        if not same:
            failures.append(f"the zoomed editor differs from its snapshot in {diff} pixels")
        diff = differing_pixels(env, os.path.join(work, f"unzoomed.png[{TIME_BAR}]"),
                                os.path.join(work, f"zoomed.png[{TIME_BAR}]"))
        if not diff:
            failures.append("the time scroll bar did not follow the zoom")

        # The window takes the edit keys.
        x(env, "xdotool", "windowfocus", "--sync", editor, "key", "ctrl+a", "Delete")
        left = events(vyr.ask("send s dump"))
        if left:
            failures.append(f"Ctrl+A and Delete left {left}")

        # A resize lays the boxes out again, as the headless resize does.
        x(env, "xdotool", "windowsize", editor, "700", "400")
        deadline = time.time() + TIMEOUT
        while geometry(env, editor)[2:] != (700, 400) and time.time() < deadline:
            time.sleep(0.05)
        # GTK hands the new size on at its next frame: wait until the view has it.
        probe = os.path.join(work, "probe.png")
        while time.time() < deadline:
            vyr.ask(f"window-snapshot {probe}")
            if x(env, "identify", "-format", "%wx%h", probe) == "700x400":
                break
            time.sleep(0.05)
        same, diff = screen_equals_snapshot(env, vyr, editor, work, "resized")
        headless(vyr_path, work, ["obj s scrivlet", "send s open", "window-resize 700 400",
                                  "window-snapshot resized-headless.png"])
        if not same:
            failures.append(f"the resized editor differs from its snapshot in {diff} pixels")
        # What does not hang on the notes or the pointer: the labels at the top right and the
        # track toggles at the bottom, where the headless layout of 700 by 400 puts them.
        for region in ("425x14+275+4", "500x18+0+365"):
            diff = differing_pixels(env, os.path.join(work, f"resized-snapshot.png[{region}]"),
                                    os.path.join(work, f"resized-headless.png[{region}]"))
            if diff != 0:
                failures.append(f"the resized editor's {region} differs from the headless "
                                f"layout in {diff} pixels")

        # The close button closes it; vyr goes on until quit.
        x(env, wm_close, editor)
        find_window(env, "scrivlet", present=False)
        if vyr.ask("window-enabled") != [] and vyr.proc.poll() is not None:
            failures.append("closing the editor ended vyr")
        vyr.proc.stdin.write("quit\n")
        vyr.proc.stdin.flush()
        status = vyr.proc.wait(timeout=TIMEOUT)
        if status != 0:
            failures.append(f"quit ended vyr with {status}: {vyr.proc.stderr.read()}")
    finally:
        if vyr:
            vyr.stop()
        server.stop()
        if os.environ.get("GUI_TEST_KEEP"): print("kept", work)
        else: shutil.rmtree(work, ignore_errors=True)
    return report(failures)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
