#!/usr/bin/env python3
"""Draws the program's icon, a dialog window struck by a lightning bolt, and writes
TolvaneTest.ico beside this script: one icon group with a 32 x 32 and a 16 x 16 image,
16 colours each, in that order. Only the standard library, so anyone can make it again:
    python3 res/make_icon.py
"""
import os
import struct

# The 16-colour palette of Windows, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, NAVY, SILVER, GREY, RED, YELLOW, WHITE = 0, 4, 7, 8, 9, 11, 15
CLEAR = None

# The bolt in unit coordinates (x to the right, y downwards).
BOLT = [(0.60, 0.02), (0.26, 0.55), (0.47, 0.55), (0.32, 0.98),
        (0.78, 0.40), (0.56, 0.40), (0.74, 0.02)]


def inside(polygon, x, y):
    """Even-odd rule: is the point inside the polygon?"""
    hit = False
    for (x1, y1), (x2, y2) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def draw(size):
    """Returns the image as rows of palette indices (CLEAR for transparent), top row first."""
    s = size / 32.0
    left, top, right, bottom = round(2 * s), round(4 * s), size - 1 - round(2 * s), size - 1 - round(4 * s)
    title = max(2, round(4 * s))
    img = [[CLEAR] * size for _ in range(size)]
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if x in (left, right) or y in (top, bottom):
                img[y][x] = BLACK
            elif y <= top + title:
                img[y][x] = NAVY
            else:
                img[y][x] = WHITE
    # Close box at the right of the title bar, and the window's shadow.
    box = max(1, round(2 * s))
    for y in range(top + 1 + (title - box) // 2, top + 1 + (title - box) // 2 + box):
        for x in range(right - 1 - box, right - 1):
            img[y][x] = SILVER
    for i in range(left + 1, right + 2):
        if bottom + 1 < size and i < size:
            img[bottom + 1][i] = GREY
    for j in range(top + 1, bottom + 2):
        if right + 1 < size and j < size:
            img[j][right + 1] = GREY
    # The bolt, yellow with a red rim.
    bolt = [[inside(BOLT, (x + 0.5) / size, (y + 0.5) / size) for x in range(size)] for y in range(size)]
    for y in range(size):
        for x in range(size):
            if bolt[y][x]:
                img[y][x] = YELLOW
            elif any(0 <= y + dy < size and 0 <= x + dx < size and bolt[y + dy][x + dx]
                     for dy, dx in ((-1, 0), (1, 0), (0, -1), (0, 1))):
                img[y][x] = RED
    return img


def padded(data):
    return data + b"\0" * (-len(data) % 4)


def icon_image(img):
    """The image as an icon resource: header, palette, colour bits, then the mask."""
    size = len(img)
    xor = b""
    mask = b""
    for row in reversed(img):  # bottom-up, as bitmaps are stored
        nibbles = [0 if p is CLEAR else p for p in row]
        xor += padded(bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2)))
        bits = 0
        for p in row:
            bits = (bits << 1) | (1 if p is CLEAR else 0)
        mask += padded(bits.to_bytes(size // 8, "big"))
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 4, 0, len(xor) + len(mask), 0, 0, 0, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + xor + mask


def main():
    images = [icon_image(draw(32)), icon_image(draw(16))]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((32, 16), images):
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "TolvaneTest.ico")
    with open(path, "wb") as f:
        f.write(out)
    print("%s: %s bytes" % (path, ", ".join(str(len(d)) for d in images)))


if __name__ == "__main__":
    main()
