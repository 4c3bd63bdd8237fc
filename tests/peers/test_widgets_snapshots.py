#!/usr/bin/env python3
"""Pictures that vyr's --box-snapshot and --snapshot write, read back by a PNG decoder of our own
(zlib and the PNG filters, nothing of the host's) and checked at the pixels that matter: a
numbertoggle that is on and one that is off, a new scroll bar with its thumb at the start of the
gutter, its end arrow lit under the pointer, and the first box made in front of the patcher."""
import os
import struct
import sys
import tempfile
import zlib

from peerlib import report, run_vyr


def read_png(path):
    """Width, height and rows of (r, g, b) 0..1 of an 8-bit RGB or RGBA PNG (alpha over white)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG"
    i, idat = 8, b""
    while i < len(data):
        n, = struct.unpack(">I", data[i:i + 4])
        kind, chunk = data[i + 4:i + 8], data[i + 8:i + 8 + n]
        i += 12 + n
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", chunk[:10])
            assert depth == 8 and colour in (2, 6), f"{path}: depth {depth} colour {colour}"
        elif kind == b"IDAT":
            idat += chunk
    raw = zlib.decompress(idat)
    bpp = 3 if colour == 2 else 4
    stride, rows, prev, k = width * bpp, [], bytearray(width * bpp), 0
    for _ in range(height):
        kind, line = raw[k], bytearray(raw[k + 1:k + 1 + stride])
        k += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        row = []
        for x in range(width):
            px = line[x * bpp:x * bpp + bpp]
            alpha = px[3] / 255 if bpp == 4 else 1
            row.append(tuple(v / 255 * alpha + (1 - alpha) for v in px[:3]))
        rows.append(row)
        prev = line
    return width, height, rows


def over(top, alpha, under):
    return tuple(t * alpha + u * (1 - alpha) for t, u in zip(top, under))


WHITE = (1, 1, 1)
GUTTER = over((0.487, 0.487, 0.5), 0.125, WHITE)
BODY = over((0.75, 0.75, 0.852), 0.75, GUTTER)
ARROW = over((0.75, 0.75, 0.852), 0.75, WHITE)
ARROW_LIT = (0.996, 0.996, 0.996)


def main(vyr):
    failures = []
    with tempfile.TemporaryDirectory() as d:
        run_vyr(vyr, [
            "obj on numbertoggle @state 1 @number 4 @color 0 0 0.6 1 @patching_rect 0 0 15 17",
            "obj off numbertoggle @number 4 @patching_rect 0 0 15 17",
            "obj bar scrollbar @patching_rect 0 0 200 18",
            "box-snapshot on on.png",
            "box-snapshot off off.png",
            "box-snapshot bar bar.png",
            "mouse bar enter 195 9",
            "box-snapshot bar lit.png",
            "obj front numbertoggle @state 1 @patching_rect 0 0 15 17",
            "obj back scrollbar @patching_rect 5 5 200 18",
            "snapshot patch.png",
        ], d)
        checks = [
            ("on.png", (2, 11), (0.7, 0.7, 0.7), "the grey field of a toggle that is on"),
            ("on.png", (7, 12), (0, 0, 0.6), "the top row of its bar"),
            ("on.png", (7, 15), (0, 0, 0.6), "the bottom row of its bar"),
            ("on.png", (0, 8), (0.2, 0.2, 0.2), "its frame on the left"),
            ("on.png", (7, 16), (0.2, 0.2, 0.2), "its frame at the bottom"),
            ("off.png", (2, 11), (0.9, 0.9, 0.9), "the light grey of a toggle that is off"),
            ("off.png", (7, 14), (0.9, 0.9, 0.9), "no bar while off"),
            ("bar.png", (20, 9), WHITE, "nothing between the start arrow and the gutter"),
            ("bar.png", (24, 9), BODY, "the thumb at the start of the gutter"),
            ("bar.png", (100, 9), GUTTER, "the gutter after the thumb"),
            ("bar.png", (187, 9), ARROW, "the end arrow in the body colour"),
            ("lit.png", (187, 9), ARROW_LIT, "the end arrow lit under the pointer"),
            ("lit.png", (10, 9), ARROW, "the start arrow still plain"),
            ("lit.png", (100, 9), GUTTER, "the gutter still plain"),
            ("patch.png", (10, 10), (0.7, 0.7, 0.7), "the first box made in front"),
            ("patch.png", (100, 14), GUTTER, "the scroll bar at its place"),
        ]
        images = {}
        for name, (x, y), want, what in checks:
            if name not in images:
                images[name] = read_png(os.path.join(d, name))
            got = images[name][2][y][x]
            if any(abs(g - w) > 0.02 for g, w in zip(got, want)):
                failures.append(f"{name} at {x},{y}, {what}: {got} instead of {want}")
        sizes = {name: images[name][:2] for name in ("on.png", "bar.png", "patch.png")}
        if sizes != {"on.png": (15, 17), "bar.png": (200, 18), "patch.png": (205, 23)}:
            failures.append(f"sizes {sizes}")
        # The toggle's number: dark on, light off.
        darkest = {name: min(sum(images[name][2][y][x]) / 3 for y in range(1, 10)
                             for x in range(2, 13)) for name in ("on.png", "off.png")}
        if not (darkest["on.png"] < 0.45 and 0.68 < darkest["off.png"] < 0.85):
            failures.append(f"the number's darkest grey: {darkest}")
    return report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
