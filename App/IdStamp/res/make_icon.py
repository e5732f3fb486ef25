#!/usr/bin/env python3
"""Draws the device number writer's icon (IdStamp.ico): a camera with a
number tag, as a 32x32 and a 16x16 image of the 16 standard colours.

Usage: make_icon.py <output.ico>
"""
import struct
import sys

# The 16 colours of the Windows standard palette (R, G, B).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_GREY, GREY, WHITE, NAVY, BLUE, CYAN, YELLOW, RED = 0, 8, 7, 15, 4, 12, 14, 11, 9
CLEAR = None


def draw(size):
    s = size / 32.0
    px = [[CLEAR] * size for _ in range(size)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                px[y][x] = colour

    def disc(cx, cy, r, colour):
        for y in range(size):
            for x in range(size):
                dx, dy = (x + 0.5) / s - cx, (y + 0.5) / s - cy
                if dx * dx + dy * dy <= r * r:
                    px[y][x] = colour

    # Body with its outline, the viewfinder hump and the shutter button.
    rect(2, 9, 30, 27, BLACK)
    rect(3, 10, 29, 26, GREY)
    rect(3, 10, 29, 12, WHITE)
    rect(8, 5, 18, 9, BLACK)
    rect(9, 6, 17, 9, DARK_GREY)
    rect(22, 6, 27, 9, RED)
    # Lens: rings and a highlight.
    disc(16, 18, 7.5, BLACK)
    disc(16, 18, 6, NAVY)
    disc(16, 18, 4, BLUE)
    disc(14, 16, 1.6, CYAN)
    # Number tag on the lower right corner.
    rect(22, 21, 31, 30, BLACK)
    rect(23, 22, 30, 29, YELLOW)
    if size >= 32:  # the digit needs the larger image
        rect(26, 23, 27, 28, BLACK)
        rect(25, 23, 26, 24, BLACK)
        rect(25, 27, 28, 28, BLACK)
    return px


def image(size):
    px = draw(size)
    rows = list(reversed(px))  # bottom-up
    xor = bytearray()
    for row in rows:
        line = bytearray()
        for x in range(0, size, 2):
            hi = row[x] if row[x] is not None else 0
            lo = row[x + 1] if row[x + 1] is not None else 0
            line.append(hi << 4 | lo)
        while len(line) % 4:
            line.append(0)
        xor += line
    mask = bytearray()
    for row in rows:
        line = bytearray((size + 7) // 8)
        for x in range(size):
            if row[x] is None:
                line[x // 8] |= 0x80 >> (x % 8)
        while len(line) % 4:
            line.append(0)
        mask += line
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + bytes(xor) + bytes(mask)


def main():
    images = [image(32), image(16)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((32, 16), images):
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b''.join(images)
    with open(sys.argv[1], 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
