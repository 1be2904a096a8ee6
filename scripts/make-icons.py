#!/usr/bin/env python3
"""Draws Zeltrav's application icon (a shaded cube on a rounded tile) as PNG files in
resources/icons/ at the sizes desktops ask for. Plain Python: zlib and struct only."""
import math
import os
import struct
import zlib

SIZES = (16, 32, 48, 64, 128, 256)
SUPERSAMPLE = 4
TILE = (32, 84, 140)        # deep blue
TOP = (236, 242, 248)       # lit top face
LEFT = (150, 190, 226)      # left face
RIGHT = (88, 140, 196)      # right face
EDGE = (20, 40, 70)


def inside_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def near_segment(x, y, a, b, width):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return math.hypot(x - px, y - py) <= width


def colour_at(x, y):
    """Colour and alpha at a point of the unit square (0..1, y down)."""
    r = 0.18
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    if math.hypot(x - cx, y - cy) > r:
        return (0, 0, 0, 0)
    c = (0.5, 0.54)
    s = 0.27
    h = s * math.sqrt(3) / 2
    top_c = (c[0], c[1] - s)
    left = (c[0] - 2 * h / math.sqrt(3) * 1.0, c[1] - s / 2)
    right = (c[0] + 2 * h / math.sqrt(3) * 1.0, c[1] - s / 2)
    bottom = (c[0], c[1] + s)
    left_low = (left[0], left[1] + s)
    right_low = (right[0], right[1] + s)
    edges = [(top_c, left), (top_c, right), (left, c), (right, c), (c, bottom), (left, left_low),
             (right, right_low), (left_low, bottom), (right_low, bottom)]
    if any(near_segment(x, y, a, b, 0.012) for a, b in edges):
        return EDGE + (255,)
    if inside_polygon(x, y, [top_c, right, c, left]):
        return TOP + (255,)
    if inside_polygon(x, y, [left, c, bottom, left_low]):
        return LEFT + (255,)
    if inside_polygon(x, y, [c, right, right_low, bottom]):
        return RIGHT + (255,)
    return TILE + (255,)


def render(size):
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    col = colour_at((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    a = col[3]
                    for k in range(3):
                        acc[k] += col[k] * a
                    acc[3] += a
            alpha = acc[3] / (n * n)
            if acc[3] > 0:
                row += bytes(round(acc[k] / acc[3]) for k in range(3)) + bytes([round(alpha)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "icons")
    os.makedirs(folder, exist_ok=True)
    for size in SIZES:
        with open(os.path.join(folder, f"zeltrav-{size}.png"), "wb") as out:
            out.write(png(size, render(size)))


if __name__ == "__main__":
    main()
