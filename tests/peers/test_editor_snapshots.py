#!/usr/bin/env python3
"""The editor window as a user sees it, painted by vyr's --window-snapshot and read back by the
PNG decoder of the widget checks: it opens showing the whole melody, a ruler of seconds above
the roll, the C3 label over the first note, notes shaded by velocity, a velocity lane below; a
rubber band outlines the notes it selects, and undo takes a drag back in the picture too."""
import os
import sys
import tempfile

from peerlib import report, run_vyr
from test_widgets_snapshots import read_png

# The notes span 0 to 1000 ms and pitches 60 to 67: the window opens on 0 to 1100 ms over 902
# pixels and rows of 24 pixels from pitch 72.52 down; the roll's ruler spans y 40 to 56, its
# velocity lane y 465 to 505.
MS_PER_PIXEL = 1100 / 902
TOP = 72.52


def x_of(ms):
    return int(ms / MS_PER_PIXEL)


def y_of(pitch):
    """The middle of a pitch's row."""
    return int(56 + (TOP - pitch - 1) * 24 + 12)


def main(vyr):
    failures = []

    def near(image, x, y, want, what, tolerance=0.06):
        got = image[2][y][x]
        if any(abs(g - w) > tolerance for g, w in zip(got, want)):
            failures.append(f"{what} at {x},{y}: {tuple(round(g, 3) for g in got)} "
                            f"instead of {want}")

    def check(condition, what):
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory() as d:
        run_vyr(vyr, [
            "obj s scrivlet",
            "send s record",
            "send s list 0 60 127 400 1 1 0 0",
            "send s list 500 64 40 400 1 1 0 0",
            "send s list 100 67 127 400 1 2 0 0",
            "send s stop",
            "send s open",
            "window-snapshot open.png",
            # A band from an empty place at 1050 ms, pitch 70, to 427 ms, pitch 62.
            f"window-mouse down {x_of(1050)} {y_of(70)}",
            f"window-mouse drag {x_of(427)} {y_of(62)}",
            f"window-mouse up {x_of(427)} {y_of(62)}",
            "window-snapshot band.png",
            # The selection dragged two rows up, then undone.
            f"window-mouse down {x_of(550)} {y_of(64)}",
            f"window-mouse drag {x_of(550)} {y_of(66)}",
            f"window-mouse up {x_of(550)} {y_of(66)}",
            "window-snapshot moved.png",
            "window-command undo",
            "window-snapshot undone.png",
        ], d)
        opened = read_png(os.path.join(d, "open.png"))
        check(opened[:2] == (920, 540), f"window size {opened[:2]}")
        # The ruler: a light band, a dark mark at 200 ms (labels every 100 ms at this zoom).
        near(opened, 60, 45, (0.9, 0.9, 0.92), "the ruler's band")
        mark = min(sum(opened[2][y][x]) / 3 for x in range(x_of(200) - 1, x_of(200) + 2)
                   for y in range(48, 55))
        check(mark < 0.5, f"the ruler's mark at 200 ms: {mark}")
        soft, loud = opened[2][y_of(64)][x_of(700)], opened[2][y_of(60)][x_of(200)]
        check(soft[1] > loud[1] + 0.3, f"velocity 40 paler than 127: {soft} vs {loud}")
        near(opened, x_of(200), y_of(60), (0.6, 0.0, 0.0), "C3 at full velocity")
        # The whole melody in view: the last note ends at 1000 ms, inside the window.
        near(opened, x_of(950), y_of(67), (0.0, 0.6, 0.0), "track 2 in green")
        # The C3 label's plate stands over the note.
        plate = opened[2][y_of(60) + 6][20]
        check(sum(plate) / 3 > 0.8, f"the C3 label's plate over the note: {plate}")
        # The velocity lane: a full bar at 0 ms, a short one at 500 ms.
        near(opened, 1, 470, (0.6, 0.0, 0.0), "the full velocity bar of C3", 0.25)
        lane = opened[2][470][x_of(500) + 1]
        check(sum(lane) / 3 > 0.85, f"nothing high in the lane above the soft note: {lane}")
        # The band selected E3: its outline is orange.
        band = read_png(os.path.join(d, "band.png"))
        edge = band[2][y_of(64)][x_of(500) + 1]
        check(edge[0] > 0.85 and 0.35 < edge[1] < 0.75 and edge[2] < 0.3,
              f"the selected note's orange outline: {edge}")
        moved = read_png(os.path.join(d, "moved.png"))
        check(moved[2][y_of(66)][x_of(550)][1] < 0.85, "the moved note two rows up")
        undone = read_png(os.path.join(d, "undone.png"))
        check(undone[2][y_of(66)][x_of(550)][1] > 0.85, "after undo the row is empty again")
        check(undone[2][y_of(64)][x_of(550)][1] < 0.85, "after undo the note is back")
    return report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
