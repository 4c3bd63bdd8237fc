#!/usr/bin/env python3
"""Clocks in real time while windows are shown: with vyr --gui, GTK's loop waits without the
host lock, so the scheduler thread fires clocks while nothing happens on screen. A counter
driven by a delay loop keeps counting (its lines come as they fall due, its number box repaints
on screen) while the test sends nothing; a file write that a clock defers runs without any
event to carry it; notes a sequencer plays through JACK leave at their times while the window
shows; quitting or closing windows while clocks fire every millisecond never hangs; and windows
that clocks open and close come and go on screen.

Usage: test_realtime.py VYR WM_CLOSE FIXTURES"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "peers"))
sys.path.insert(0, os.path.join(here, "..", "live"))
sys.path.insert(0, here)
from peerlib import report  # noqa: E402
from guilib import Vyr, Xvfb, differing_pixels, find_window, geometry, unavailable, x  # noqa: E402
from livelib import measured_twice  # noqa: E402

# A number box at the top left of the patch, counting the milliseconds of a delay loop.
COUNTER = ["obj d delay {period}", "obj t t b 0", "obj tm timer",
           "obj n number @patching_rect 20 20 60 22", "connect d 0 t 0", "connect t 0 d 0",
           "connect t 1 tm 1", "connect tm 0 n 0", "send d bang"]


def script(work, name, lines):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def counter(period):
    return [line.format(period=period) for line in COUNTER]


def patch_view_y(env, top):
    """Where the patch's view starts in the top window: below the menu bar, 300 px high."""
    return geometry(env, top)[3] - 300


def check_counting_while_idle(vyr_path, display, work, mode, failures):
    """Nothing reaches vyr for over a second: the counter's lines come all along, 100 ms of
    count apart, and the number box on screen changes."""
    lines = counter(100) + ["trace n"]
    vyr = Vyr(vyr_path, display, [*mode, "--script", script(work, "count.vyr", lines)], work)
    tag = " ".join(mode) or "virtual"
    try:
        env = vyr.env
        top = find_window(env, "vyr", vyr=vyr)
        box = f"60x22+20+{patch_view_y(env, top) + 20}"
        vyr.ask()
        start = time.monotonic()
        shots = []
        for i in range(2):
            shot = os.path.join(work, f"count-{i}.png")
            x(env, "import", "-window", top, "-crop", box, shot)
            shots.append(shot)
            time.sleep(0.6)
        asked = time.monotonic()
        heard = [(at, int(line.split()[3])) for at, line in vyr.ask_timed()
                 if line.startswith("n 0 int ") and at >= start]
        counts = [c for _, c in heard]
        if len(heard) < 6:
            failures.append(f"{tag}: {len(heard)} counts in {asked - start:.2f} s of idling")
        elif any(b - a != 100 for a, b in zip(counts, counts[1:])):
            failures.append(f"{tag}: counts {counts}, not 100 ms apart")
        else:
            gaps = [b[0] - a[0] for a, b in zip(heard, heard[1:])]
            # A loop that held the lock would let them out in a burst at the next event.
            if max(gaps) > 0.5 or heard[-1][0] - heard[0][0] < 0.6:
                failures.append(f"{tag}: counts came in bursts: gaps {gaps}")
        if differing_pixels(env, *shots) in (0, None):
            failures.append(f"{tag}: the number box on screen did not change while idling")
        vyr.send("quit")
        vyr.expect_end(tag, failures)
    finally:
        vyr.stop()


def check_deferred_while_idle(vyr_path, display, work, failures):
    """A clock on the scheduler thread asks for a file write (deferred work): the main loop is
    woken for it, with no event of the user's or the test's."""
    target = os.path.join(work, "late.mid")
    lines = ["obj s scrivlet", "obj w delay 300", "obj m message @text write late.mid",
             "connect w 0 m 0", "connect m 0 s 0", "send s record", "send s list 0 60 100 50",
             "send s stop", "send w bang"]
    vyr = Vyr(vyr_path, display, ["--script", script(work, "late.vyr", lines)], work)
    try:
        find_window(vyr.env, "vyr", vyr=vyr)
        deadline = time.monotonic() + 10
        while not os.path.exists(target) and time.monotonic() < deadline:
            time.sleep(0.05)
        if not os.path.exists(target):
            failures.append("a write deferred by a clock waited for an event")
        vyr.send("quit")
        vyr.ended()
    finally:
        vyr.stop()


def check_no_hang_on_ending(vyr_path, wm_close, display, work, failures):
    """Quit and the close buttons, while a clock fires every millisecond and the pointer moves
    over the window: vyr ends (or goes on) at once, with status 0."""
    ends = [("quit on standard input", "quit"), ("the patch window's close button", "close"),
            ("the editor's close button, then quit", "editor")]
    for mode in ([], ["--realtime"]):
        for what, how in ends:
            tag = f"{what} {' '.join(mode) or 'virtual'}"
            lines = counter(1) + ["obj s scrivlet @patching_rect 100 20 90 22"]
            vyr = Vyr(vyr_path, display, [*mode, "--script", script(work, "busy.vyr", lines)],
                      work)
            try:
                env = vyr.env
                top = find_window(env, "vyr", vyr=vyr)
                if how == "editor":
                    vyr.ask("send s open")
                    window = find_window(env, "scrivlet", vyr=vyr)
                else:
                    window = top
                for px in range(40, 400, 60):
                    x(env, "xdotool", "mousemove", "--window", window, str(px), "150")
                if how == "quit":
                    vyr.send("quit")
                else:
                    x(env, wm_close, window)
                if how == "editor":
                    find_window(env, "scrivlet", present=False, vyr=vyr)
                    vyr.ask()
                    vyr.send("quit")
                vyr.expect_end(tag, failures)
            except (RuntimeError, subprocess.CalledProcessError) as e:
                failures.append(f"{tag}: {e}{vyr.why_ended()}")
            finally:
                vyr.stop()


def check_windows_opened_by_clocks(vyr_path, display, work, failures):
    """A clock opens the editor every 100 ms and another closes it 50 ms later, on the scheduler
    thread, while the pointer moves over the windows: nothing hangs, the screen still follows,
    and quit ends it. (An open and a close cost about 40 ms in a sanitizer build: a faster loop
    would leave the scheduler behind its clocks for good, which no host can keep up with.)"""
    lines = ["obj s scrivlet @patching_rect 100 20 90 22", "obj d delay 100", "obj dc delay 50",
             "obj t t b b b", "obj mo message @text open", "obj mc message @text wclose",
             "connect d 0 t 0", "connect t 0 d 0", "connect t 1 mo 0", "connect t 2 dc 0",
             "connect mo 0 s 0", "connect dc 0 mc 0", "connect mc 0 s 0", "trace mo",
             "send d bang"]
    vyr = Vyr(vyr_path, display, ["--script", script(work, "flicker.vyr", lines)], work)
    try:
        env = vyr.env
        find_window(env, "vyr", vyr=vyr)
        end = time.monotonic() + 1.2
        i = 0
        while time.monotonic() < end:
            i += 1
            x(env, "xdotool", "mousemove", str(150 + i * 17 % 500), "160")
        opened = sum(line == "mo 0 open" for line in vyr.ask())
        if opened < 6:
            failures.append(f"windows opened by clocks: {opened} opens in 1.2 s")
        # After the churn the screen still follows: the editor comes, and goes.
        vyr.ask("send d stop", "send dc stop", "send s wclose", "send s open")
        find_window(env, "scrivlet", vyr=vyr)
        vyr.ask("send s wclose")
        find_window(env, "scrivlet", present=False, vyr=vyr)
        vyr.send("quit")
        vyr.expect_end("windows opened by clocks", failures)
    except (RuntimeError, subprocess.CalledProcessError) as e:
        failures.append(f"windows opened by clocks: {e}{vyr.why_ended()}")
    finally:
        vyr.stop()


def check_menus_while_recording(vyr_path, display, work, failures):
    """The editor's context menu and the patch window's Edit menu ask the piano roll which
    commands they offer while a clock records notes into the same sequence: the menus open and
    close, the Edit menu's Select All selects in the editor, every note is kept, and quit ends
    it."""
    lines = ["obj s scrivlet @patching_rect 100 20 90 22", "obj d delay 5", "obj t t b b",
             "obj m message @text 5 60 100 50", "connect d 0 t 0", "connect t 0 d 0",
             "connect t 1 m 0", "connect m 0 s 0", "send s record", "send s open",
             "send d bang"]
    vyr = Vyr(vyr_path, display, ["--script", script(work, "menus.vyr", lines)], work)
    try:
        env = vyr.env
        top = find_window(env, "vyr", vyr=vyr)
        editor = find_window(env, "scrivlet", vyr=vyr)
        for i in range(5):
            x(env, "xdotool", "mousemove", "--window", editor, str(300 + 40 * i), "200",
              "click", "3")
            time.sleep(0.1)
            x(env, "xdotool", "key", "Escape")
        # The patch window's Edit menu (the second of its menu bar) acts on the editor in
        # front: its fifth item selects all.
        before = vyr.ask("window-enabled")
        enabled = []
        # The keys reach the menu once it has opened and taken the keyboard: a loaded machine
        # may need longer.
        for wait in (0.2, 0.5, 1.0):
            x(env, "xdotool", "windowfocus", "--sync", editor)
            x(env, "xdotool", "mousemove", "--window", top, "50", "10", "click", "1")
            time.sleep(wait)
            x(env, "xdotool", "key", "Down", "Down", "Down", "Down", "Down", "Return")
            enabled = vyr.ask("window-enabled")
            if enabled and " clr 1" in enabled[0]:
                break
            x(env, "xdotool", "key", "Escape", "Escape")
        vyr.ask("send d stop")
        dump = [line for line in vyr.ask("send s stop", "send s dump") if "EVENT" in line]
        if (not before or " clr 0" not in before[0] or not enabled or " clr 1" not in enabled[0]
                or len(dump) < 20):
            failures.append(f"menus while recording: before the Edit menu {before}, after "
                            f"{enabled}, {len(dump)} notes kept")
        vyr.send("quit")
        vyr.expect_end("menus while recording", failures)
    except (RuntimeError, subprocess.CalledProcessError) as e:
        failures.append(f"menus while recording: {e}{vyr.why_ended()}")
    finally:
        vyr.stop()


def check_notes_on_time(vyr_path, display, work, failures, notes=12):
    """--gui --realtime with a JACK port: notes the sequencer plays 100 ms apart leave
    vyr:midi_out 100 ms apart, as they do without windows, while the pointer moves over the
    patch."""
    if not (shutil.which("jackd") and shutil.which("jack_midi_dump")):
        print("notes on time: skipped: jackd or jack_midi_dump is not installed")
        return
    try:
        import jack  # noqa: F401
    except ImportError:
        print("notes on time: skipped: python3-jack-client is not installed")
        return
    from livelib import PERIOD, RATE, Dump, JackServer, Peer, Timing, note_ons, percentiles
    ms = RATE / 1000
    lines = ["obj seq scrivlet played", "obj wait delay", "obj mk makenote 100 50",
             "obj out noteout 1", "connect seq 0 wait 0", "connect wait 0 seq 0",
             "connect seq 1 mk 0", "connect seq 2 mk 1", "connect seq 3 mk 2",
             "connect mk 0 out 0", "connect mk 1 out 1", "send seq record"]
    lines += [f"send seq list {0 if i == 0 else 100} {40 + i} 100 50" for i in range(notes)]
    lines += ["send seq stop"]
    with JackServer() as server:
        peer = Peer(server)
        try:
            dump = Dump(server, "dump", peer)
            vyr = Vyr(vyr_path, display,
                      ["--realtime", "--midi-out", f"jack:{dump.port}",
                       "--script", script(work, "play.vyr", lines)], work,
                      env=server.env)
            try:
                top = find_window(vyr.env, "vyr", vyr=vyr)
                vyr.send("send seq start")
                end = time.monotonic() + notes * 0.1 + 0.5
                px = 0
                while time.monotonic() < end:
                    x(vyr.env, "xdotool", "mousemove", "--window", top, str(40 + px % 300), "200")
                    px += 37
                    time.sleep(0.05)
                vyr.send("quit")
                vyr.expect_end("notes on time", failures)
            finally:
                vyr.stop()
            got = note_ons(dump.events())
        finally:
            peer.close()
    pitches = [p for _, _, p in got]
    if pitches != [40 + i for i in range(notes)]:
        failures.append(f"notes on time: notes {pitches}")
        return
    errors = [abs((b[0] - a[0]) / ms - 100) for a, b in zip(got, got[1:])]
    p50, p99, worst = percentiles(errors)
    print(f"--gui --realtime, {notes} notes 100 ms apart, spacing error (ms): "
          f"p50 {p50:.3f} p99 {p99:.3f} worst {worst:.3f}")
    # The rule of the playback check without windows: within 1 ms, a rare late wake-up of the
    # scheduler thread (a machine loaded past its cores) costs that note a period at most. One
    # late note puts both spacings around it off, so a tenth of the notes is two spacings each.
    late_allowed = 2 * max(1, len(errors) // 10)
    if p50 > 1.0 or sum(e > 1.0 for e in errors) > late_allowed or worst > PERIOD / ms + 1:
        failures.append(Timing(f"notes on time: spacing off by {sorted(errors)} ms"))


def main(vyr_path, wm_close, fixtures):
    why = unavailable()
    if why:
        print("skipped:", why)
        return 77
    failures = []
    server = Xvfb()
    work = tempfile.mkdtemp()
    try:
        for mode in ([], ["--realtime"]):
            check_counting_while_idle(vyr_path, server.name, work, mode, failures)
        check_deferred_while_idle(vyr_path, server.name, work, failures)
        check_no_hang_on_ending(vyr_path, wm_close, server.name, work, failures)
        check_windows_opened_by_clocks(vyr_path, server.name, work, failures)
        check_menus_while_recording(vyr_path, server.name, work, failures)
        failures += measured_twice(check_notes_on_time, vyr_path, server.name, work)
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    return report(failures)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
