#!/usr/bin/env python3
"""Draws the program's images as RGBA PNGs, with Python's standard library
only (zlib + struct):
  128.png         the program icon, a white handset with signal waves on a blue tile
  check.png       the white tick of a checked check box
  arrow_down.png  the blue arrow of a combo box
  speaker.png, speaker_off.png, mic.png, mic_off.png
                  the softphone page's mute boxes: a loudspeaker and a
                  microphone in blue, and crossed out in grey when muted

Usage: make_images.py OUTPUT_FOLDER
"""
import math
import os
import struct
import sys
import zlib

SIZE = 128
SAMPLES = 4  # per axis, for smooth edges


def rounded_box(x, y, half, radius):
    qx = abs(x - SIZE / 2) - half + radius
    qy = abs(y - SIZE / 2) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def arc(x, y, cx, cy, radius, width, start, end):
    """Distance to a thick circular arc between two angles (degrees, y down)."""
    angle = math.degrees(math.atan2(y - cy, x - cx)) % 360
    if start <= angle <= end:
        return abs(math.hypot(x - cx, y - cy) - radius) - width / 2
    best = float("inf")
    for a in (start, end):
        px = cx + radius * math.cos(math.radians(a))
        py = cy + radius * math.sin(math.radians(a))
        best = min(best, math.hypot(x - px, y - py) - width / 2)
    return best


def handset(x, y):
    # The grip is an arc; ear and mouth pieces are wider blobs at its ends.
    grip = arc(x, y, 70, 62, 36, 13, 100, 215)
    pieces = []
    for a in (100, 215):
        px = 70 + 36 * math.cos(math.radians(a))
        py = 62 + 36 * math.sin(math.radians(a))
        tx, ty = math.cos(math.radians(a + 90)), math.sin(math.radians(a + 90))
        # A capsule across the arc's direction.
        u = (x - px) * tx + (y - py) * ty
        v = (x - px) * ty * -1 + (y - py) * tx
        u = max(abs(u) - 7.0, 0.0)
        pieces.append(math.hypot(u, v) - 10.0)
    return min(grip, *pieces)


def waves(x, y):
    return min(arc(x, y, 66, 58, r, 6, 280, 350) for r in (22, 33, 44))


def icon_colour(x, y):
    """Straight RGBA of one sample."""
    if rounded_box(x, y, 60, 26) > 0:
        return (0, 0, 0, 0)
    t = y / SIZE
    top, bottom = (64, 150, 245), (18, 86, 190)
    base = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
    if handset(x, y) <= 0 or waves(x, y) <= 0:
        return (255, 255, 255, 255)
    return base + (255,)


def segment(x, y, ax, ay, bx, by, width):
    """Distance to a thick line from (ax, ay) to (bx, by) with round ends."""
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2


WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


def check_colour(x, y):
    tick = min(segment(x, y, 2.6, 6.4, 5.0, 8.8, 2.0), segment(x, y, 5.0, 8.8, 9.6, 3.4, 2.0))
    return WHITE if tick <= 0 else CLEAR


def arrow_colour(x, y):
    chevron = min(segment(x, y, 1.5, 1.5, 5.0, 4.5, 1.8), segment(x, y, 5.0, 4.5, 8.5, 1.5, 1.8))
    return (30, 111, 217, 255) if chevron <= 0 else CLEAR


BLUE = (30, 111, 217, 255)
GREY = (138, 153, 173, 255)
RED = (224, 82, 76, 255)


def box(x, y, x0, y0, x1, y1):
    """Distance to the filled box from (x0, y0) to (x1, y1)."""
    dx = max(x0 - x, 0.0, x - x1)
    dy = max(y0 - y, 0.0, y - y1)
    inside = max(x0 - x, x - x1, y0 - y, y - y1)
    return math.hypot(dx, dy) if inside > 0 else inside


def loudspeaker(x, y):
    body = box(x, y, 2.0, 6.0, 4.5, 10.0)
    # The cone widens from the body to the right.
    t = (x - 4.5) / 4.0
    cone = max(4.5 - x, x - 8.5, abs(y - 8.0) - (2.0 + 3.5 * max(0.0, min(1.0, t))))
    waves = min(arc(x, y, 8.0, 8.0, r, 1.3, 300, 360) for r in (3.5, 6.0))
    waves = min(waves, min(arc(x, y, 8.0, 8.0, r, 1.3, 0, 60) for r in (3.5, 6.0)))
    return min(body, cone), waves


def microphone(x, y):
    head = math.hypot(max(abs(x - 8.0) - 0.0, 0.0), max(abs(y - 5.5) - 2.5, 0.0)) - 2.5
    holder = arc(x, y, 8.0, 7.0, 4.3, 1.3, 0, 180)
    stem = segment(x, y, 8.0, 11.3, 8.0, 13.5, 1.3)
    foot = segment(x, y, 5.5, 14.0, 10.5, 14.0, 1.3)
    return head, min(holder, stem, foot)


def mute_icon(shape, muted):
    def colour_at(x, y):
        if muted and segment(x, y, 2.5, 13.5, 13.5, 2.5, 1.6) <= 0:
            return RED
        solid, line = shape(x, y)
        if solid <= 0 or line <= 0:
            return GREY if muted else BLUE
        return CLEAR
    return colour_at


def render(width, height, colour_at):
    rows = []
    step = 1.0 / SAMPLES
    for py in range(height):
        row = bytearray([0])  # filter: none
        for px in range(width):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = colour_at(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (SAMPLES * SAMPLES)
            if acc[3]:
                row += bytes((acc[0] // acc[3], acc[1] // acc[3], acc[2] // acc[3], int(alpha)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, pixels):
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(pixels, 9)))
        out.write(chunk(b"IEND", b""))


IMAGES = {
    "128.png": (SIZE, SIZE, icon_colour),
    "check.png": (12, 12, check_colour),
    "arrow_down.png": (10, 6, arrow_colour),
    "speaker.png": (16, 16, mute_icon(loudspeaker, False)),
    "speaker_off.png": (16, 16, mute_icon(loudspeaker, True)),
    "mic.png": (16, 16, mute_icon(microphone, False)),
    "mic_off.png": (16, 16, mute_icon(microphone, True)),
}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_images.py OUTPUT_FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, (width, height, colour_at) in IMAGES.items():
        write_png(os.path.join(folder, name), width, height, render(width, height, colour_at))


if __name__ == "__main__":
    main()
