#!/usr/bin/env python3
"""Draws the program's icon: two taxpayer files, one with orange lines and one with green, whose
arrows meet and point into one file that holds the lines of both.

It is drawn in the colours and manner of the bitmap buttons (draw_pictures.py) at 16, 32 and 48
pixels, each size laid out on its own pixel grid so that frames and lines stay sharp. It writes
program.ico (the three sizes, 32-bit with alpha, for the Windows executable) and icon-16.png,
icon-32.png and icon-48.png (the window's icon, compiled into the program as resources). Run it
from this folder after changing the drawing; the files are committed.

    python3 draw_icon.py
"""
import math
import struct

from draw_pictures import in_polygon, in_rect, png, render

SIZES = (16, 32, 48)
SUB = 8  # samples per pixel along each axis (anti-aliasing)

FRAME = (64, 64, 64)
PAPER = (255, 255, 255)
FOLD = (200, 214, 240)
ORANGE = (250, 140, 20)
GREEN = (60, 180, 60)
ARROW = (30, 90, 230)
ARROW_EDGE = (10, 40, 120)


def near_segment(x0, y0, x1, y1, half):
    """The points within `half` of the segment from (x0, y0) to (x1, y1)."""

    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= half

    return inside


def sheet(box, fold, lines, gap):
    """A file: a page with a dark frame and its top right corner folded down, and lines of text.

    `box` is (left, top, right, bottom) in whole pixels, `fold` the folded corner's side; `lines`
    are the colours of the text lines from the top, one pixel high each, `gap` pixels apart, as
    many as the page holds."""
    x0, y0, x1, y1 = box
    outline = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
    paper = [(x0 + 1, y0 + 1), (x1 - fold - 0.4, y0 + 1), (x1 - 1, y0 + fold + 0.4), (x1 - 1, y1 - 1), (x0 + 1, y1 - 1)]
    layers = [(in_polygon(outline), FRAME), (in_polygon(paper), PAPER)]
    # The folded corner: a light triangle edged by the frame colour.
    layers.append((in_polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)]), FRAME))
    layers.append((in_polygon([(x1 - fold + 1, y0 + 1.6), (x1 - fold + 1, y0 + fold - 1), (x1 - 1.6, y0 + fold - 1)]), FOLD))
    y = y0 + fold + 2
    for colour in lines:
        if y > y1 - 3:
            break
        layers.append((in_rect(x0 + 2, y, x1 - 2, y + 1), colour))
        y += gap
    return layers


def arrow(shafts, half, head):
    """Shafts along the given paths (lists of points), and one head: (base x, middle y, tip x,
    half height). Blue, edged in dark blue, as on the "&Sair" button."""
    bx, my, tx, hh = head
    layers = []
    for grow, colour in ((0.8, ARROW_EDGE), (0.0, ARROW)):
        for path in shafts:
            for (xa, ya), (xb, yb) in zip(path, path[1:]):
                layers.append((near_segment(xa, ya, xb, yb, half + grow), colour))
        layers.append((in_polygon([(bx - grow, my - hh - 1.6 * grow), (tx + 1.6 * grow, my),
                                   (bx - grow, my + hh + 1.6 * grow)]), colour))
    return layers


# Each size laid out by hand on its own pixel grid: the two files (left, top, right, bottom), the
# merged file, the folded corner, the distance between text lines, the arrows' half width, the
# point where they meet, and their head (base x, tip x, half height).
LAYOUTS = {
    16: dict(first=(0, 0, 7, 7), second=(0, 9, 7, 16), merged=(10, 1, 16, 15), fold=2, gap=2,
             half=0.55, meet=(8.2, 8), head=(8.2, 10.6, 2.2)),
    32: dict(first=(0, 0, 13, 14), second=(0, 18, 13, 32), merged=(19, 4, 32, 28), fold=4, gap=2,
             half=0.9, meet=(15.5, 16), head=(15.5, 19.6, 3.6)),
    48: dict(first=(1, 1, 20, 21), second=(1, 27, 20, 47), merged=(29, 7, 47, 41), fold=6, gap=3,
             half=1.3, meet=(23.5, 24), head=(23.5, 29.6, 5.0)),
}


def icon(size):
    """The picture at one size."""
    t = LAYOUTS[size]
    first, second, merged = t["first"], t["second"], t["merged"]
    layers = sheet(first, t["fold"], [ORANGE] * 12, t["gap"])
    layers += sheet(second, t["fold"], [GREEN] * 12, t["gap"])
    layers += sheet(merged, t["fold"], [ORANGE, GREEN] * 12, t["gap"])
    # The arrows leave the middle of each file's right edge and meet in front of the merged file.
    (mx, my), (bx, tx, hh) = t["meet"], t["head"]
    shafts = [[(first[2] + 0.5, (first[1] + first[3]) / 2), (mx, my)],
              [(second[2] + 0.5, (second[1] + second[3]) / 2), (mx, my)]]
    layers += arrow(shafts, t["half"], (bx, my, tx, hh))
    return render(layers, size, SUB)


def bmp_image(rows):
    """One image of an icon file: a 32-bit bottom-up bitmap with its alpha, then the 1-bit mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    stride = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + pixels + mask


def ico(path, images):
    """An icon file holding the given square images, smallest first."""
    data = [bmp_image(rows) for rows in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for rows, blob in zip(images, data):
        size = len(rows)
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(out + b"".join(data))


if __name__ == "__main__":
    images = [icon(size) for size in SIZES]
    for size, rows in zip(SIZES, images):
        png(f"icon-{size}.png", size, size, rows)
    ico("program.ico", images)
