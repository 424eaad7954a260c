#!/usr/bin/env python3
"""Draws samples/sample-banner.png, the demo's own 96 x 32 menu picture for
the sample program: a garden of square tiles under an evening sky, with a
sun, and a translucent left edge to show the banner's alpha pixels.

  samples/draw_sample_banner.py [OUT.png]
"""

import struct
import sys
import zlib

WIDTH, HEIGHT = 96, 32


def pixel(x, y):
    # Sky: from deep blue at the top to orange at the horizon (row 18).
    if y < 18:
        t = y / 17
        r, g, b = int(30 + 210 * t), int(40 + 110 * t), int(120 - 60 * t)
        # The sun, low at the right.
        if (x - 74) ** 2 + (y - 14) ** 2 <= 25:
            r, g, b = 255, 220, 90
    else:
        # Tiles of 6 x 4 pixels in alternating greens, each with a dark seam.
        tile_x, tile_y = x // 6, (y - 18) // 4
        seam = x % 6 == 0 or (y - 18) % 4 == 0
        light = (tile_x + tile_y) % 2 == 0
        r, g, b = (40, 170, 60) if light else (20, 120, 40)
        if seam:
            r, g, b = 10, 60, 20
        # A flower on every third light tile.
        if light and tile_x % 3 == 0 and x % 6 == 3 and (y - 18) % 4 == 2:
            r, g, b = 250, 80, 160
    alpha = 255 if x >= 3 else 64 + 64 * x
    return bytes((r, g, b, alpha))


def png(width, height):
    rows = b"".join(b"\x00" + b"".join(pixel(x, y) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "samples/sample-banner.png"
    with open(out, "wb") as f:
        f.write(png(WIDTH, HEIGHT))
