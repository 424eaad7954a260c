#!/usr/bin/env python3
"""Draws the disc banner's picture, 96 x 32 pixels, into image/banner.png.

This is how the picture was first made; banner.png is the source from then
on and may be edited in any image editor. Run with --enlarged FILE SCALE to
also write a blown-up copy for looking at the pixels.

Left: a penguin with a small purple disc on its front, a silver optical disc
beside it. Top right: the project's web address in the largest black
lettering that fits. Below it: a two-line caption. Every pixel is opaque and
the background is pure white.
"""

import math
import re
import struct
import sys
import zlib
from pathlib import Path

WIDTH, HEIGHT = 96, 32

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
INK = (24, 24, 24)            # the penguin's back
BEAK = (240, 150, 24)
PURPLE = (128, 48, 176)
PURPLE_LIGHT = (184, 120, 224)
SILVER = (192, 196, 204)
SILVER_DARK = (128, 132, 144)
SILVER_LIGHT = (232, 234, 240)
CAPTION = (56, 56, 120)       # dark blue-grey, quieter than the address
RULE = (200, 200, 208)

# Lower-case letters for the web address, condensed: x-height 7 rows,
# ascenders 2 rows above, descenders 2 rows below (rows 0-1, 2-8, 9-10 of an
# 11-row cell). Three columns wide, five for m and w, so that the whole
# address fits the width right of the figures.
ADDRESS_FONT = {
    "m": ["", "", "####.", "#.#.#", "#.#.#", "#.#.#", "#.#.#", "#.#.#", "#.#.#", "", ""],
    "a": ["", "", "##.", "..#", "..#", ".##", "#.#", "#.#", ".##", "", ""],
    "r": ["", "", "#.#", "##.", "#..", "#..", "#..", "#..", "#..", "", ""],
    "o": ["", "", ".#.", "#.#", "#.#", "#.#", "#.#", "#.#", ".#.", "", ""],
    "w": ["", "", "#.#.#", "#.#.#", "#.#.#", "#.#.#", "#.#.#", "#.#.#", ".#.#.", "", ""],
    "b": ["#..", "#..", "##.", "#.#", "#.#", "#.#", "#.#", "#.#", "##.", "", ""],
    "y": ["", "", "#.#", "#.#", "#.#", "#.#", "#.#", "#.#", ".##", "..#", "##."],
    ".": ["", "", ".", ".", ".", ".", ".", ".", "#", "", ""],
    "e": ["", "", ".#.", "#.#", "#.#", "###", "#..", "#..", ".##", "", ""],
    "x": ["", "", "#.#", "#.#", "#.#", ".#.", "#.#", "#.#", "#.#", "", ""],
    "p": ["", "", "##.", "#.#", "#.#", "#.#", "#.#", "#.#", "##.", "#..", "#.."],
    "l": ["#", "#", "#", "#", "#", "#", "#", "#", "#", "", ""],
}

# Capitals, 3 x 5, for the caption.
CAPTION_FONT = {
    "A": [".#.", "#.#", "###", "#.#", "#.#"],
    "B": ["##.", "#.#", "##.", "#.#", "##."],
    "C": [".##", "#..", "#..", "#..", ".##"],
    "D": ["##.", "#.#", "#.#", "#.#", "##."],
    "E": ["###", "#..", "##.", "#..", "###"],
    "H": ["#.#", "#.#", "###", "#.#", "#.#"],
    "I": ["###", ".#.", ".#.", ".#.", "###"],
    "L": ["#..", "#..", "#..", "#..", "###"],
    "O": [".#.", "#.#", "#.#", "#.#", ".#."],
    "S": [".##", "#..", ".#.", "..#", "##."],
    "T": ["###", ".#.", ".#.", ".#.", ".#."],
    "!": ["#", "#", "#", ".", "#"],
    " ": ["..", "..", "..", "..", ".."],
}


def project_web_address():
    identity = (Path(__file__).parent / "project_identity.h").read_text()
    return re.search(r'#define PROJECT_WEB_ADDRESS "([^"]*)"', identity).group(1)


class Canvas:
    def __init__(self):
        self.pixels = [[WHITE] * WIDTH for _ in range(HEIGHT)]

    def put(self, x, y, colour):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            self.pixels[y][x] = colour

    def ellipse(self, cx, cy, rx, ry, colour):
        """Fills the pixels whose centres lie inside the ellipse."""
        for y in range(HEIGHT):
            for x in range(WIDTH):
                dx = (x + 0.5 - cx) / rx
                dy = (y + 0.5 - cy) / ry
                if dx * dx + dy * dy <= 1.0:
                    self.put(x, y, colour)

    def glyph_width(self, font, ch):
        return max(len(row) for row in font[ch])

    def text(self, font, x, y, text, colour, spacing=1):
        """Draws `text` with its cell's top-left at (x, y); returns the end x."""
        for ch in text:
            rows = font[ch]
            for dy, row in enumerate(rows):
                for dx, bit in enumerate(row):
                    if bit == "#":
                        self.put(x + dx, y + dy, colour)
            x += self.glyph_width(font, ch) + spacing
        return x - spacing

    def text_width(self, font, text, spacing=1):
        return sum(self.glyph_width(font, ch) for ch in text) + spacing * (len(text) - 1)


# The penguin's left half; the right half is its mirror image. K black,
# W white, E eye, O beak and feet, . background.
PENGUIN_LEFT_HALF = [
    ".......KKK",
    ".....KKKKK",
    "....KKKKKK",
    "....KKKWWK",
    "...KKKWWWW",
    "...KKKWEWW",
    "...KKKWWWW",
    "...KKKKWWO",
    "...KKKKWOO",
    "...KKKKKWO",
    "..KKKKKWWW",
    ".KKKKKWWWW",
    ".KKKKKWWWW",
    "KKK.KKWWWW",
    "KKK.KKWWWW",
    "KK..KKWWWW",
    "KK..KKWWWW",
    "K...KKWWWW",
    "K...KKWWWW",
    "....KKWWWW",
    "....KKWWWW",
    "....KKWWWW",
    "....KKWWWW",
    ".....KKWWW",
    "......KKWW",
    ".......KKK",
    "....OOOO..",
]

# The small purple disc on the penguin's front: P purple, L its sheen,
# W the hole.
PURPLE_DISC = [
    ".PPPP.",
    "PLPPPP",
    "PPWWPP",
    "PPWWPP",
    "PPPPLP",
    ".PPPP.",
]

PALETTE = {
    "K": INK,
    "W": WHITE,
    "E": BLACK,
    "O": BEAK,
    "P": PURPLE,
}


def draw_map(c, x, y, rows, palette):
    for dy, row in enumerate(rows):
        for dx, key in enumerate(row):
            if key != ".":
                c.put(x + dx, y + dy, palette[key])


def draw_penguin(c, x, y):
    whole = [half + half[::-1] for half in PENGUIN_LEFT_HALF]
    draw_map(c, x, y, whole, PALETTE)
    draw_map(c, x + 7, y + 14, PURPLE_DISC, dict(PALETTE, L=PURPLE_LIGHT))


def draw_optical_disc(c, cx, cy, r):
    """A silver disc seen from the front: dark rim, silver surface with two
    bands of reflected light, the clamping ring and the centre hole."""
    for y in range(HEIGHT):
        for x in range(WIDTH):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            d = math.hypot(dx, dy)
            if d > r:
                continue
            if d > r - 1.0:
                colour = SILVER_DARK
            elif d < 1.5:
                colour = WHITE
            elif d < 2.6:
                colour = SILVER_DARK
            else:
                # Light catches the surface along the diagonal from top right to
                # bottom left.
                angle = math.degrees(math.atan2(dy, dx)) % 180
                colour = SILVER_LIGHT if abs(angle - 135) < 22 else SILVER
            c.put(x, y, colour)


def draw_banner():
    c = Canvas()
    draw_penguin(c, 0, 3)
    draw_optical_disc(c, 25.6, 23.5, 6.4)

    address = project_web_address()
    width = c.text_width(ADDRESS_FONT, address)
    right = WIDTH - 2  # one pixel of margin
    left = right - width + 1
    c.text(ADDRESS_FONT, left, 1, address, BLACK)
    for x in range(left, right + 1):
        c.put(x, 14, RULE)

    for row, line in enumerate(("THIS DISC IS", "BOOTABLE!")):
        line_width = c.text_width(CAPTION_FONT, line)
        x = left + (width - line_width) // 2
        c.text(CAPTION_FONT, x, 17 + row * 7, line, CAPTION)
    return c.pixels


def write_png(path, pixels, scale=1):
    rows = []
    for row in pixels:
        line = b"".join(bytes(p) for p in row for _ in range(scale))
        rows.extend([line] * scale)
    raw = b"".join(b"\x00" + line for line in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", len(pixels[0]) * scale, len(pixels) * scale, 8, 2, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    Path(path).write_bytes(png)


def main(argv):
    pixels = draw_banner()
    write_png(Path(__file__).parent / "banner.png", pixels)
    if len(argv) == 4 and argv[1] == "--enlarged":
        write_png(argv[2], pixels, int(argv[3]))
    white = sum(row.count(WHITE) for row in pixels)
    print(f"white pixels: {white} of {WIDTH * HEIGHT}")


if __name__ == "__main__":
    main(sys.argv)
