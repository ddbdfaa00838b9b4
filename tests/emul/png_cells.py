#!/usr/bin/env python3
"""Compares two PNG renderings of 80-column text screens cell by cell.

Usage: png_cells.py FIRST.png SECOND.png CELL_WIDTH CELL_HEIGHT

Prints "size W H W H", then one "cell ROW COLUMN" line (1-based) for every
text cell whose pixels differ, over the rows both images have. Only the
standard library: PNG is zlib-compressed scanlines with a filter byte each
(RFC 2083), which is all a palette or truecolour image from a text-mode
renderer needs.
"""
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG")
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if interlace:
                raise SystemExit(f"{path}: interlaced PNGs are not handled")
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bits = depth * channels
    stride = (width * bits + 7) // 8
    bpp = max(1, bits // 8)
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        filt, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if filt == 1:
                line[i] = (line[i] + a) & 255
            elif filt == 2:
                line[i] = (line[i] + b) & 255
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        pixels = []
        for x in range(width):
            if colour == 3:
                bit = x * depth
                index = (line[bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
                pixels.append(palette[index])
            else:
                pixels.append(tuple(line[x * bpp:x * bpp + 3]))
        rows.append(pixels)
    return width, height, rows


def main():
    first, second = sys.argv[1], sys.argv[2]
    cw, ch = int(sys.argv[3]), int(sys.argv[4])
    w1, h1, a = read_png(first)
    w2, h2, b = read_png(second)
    print(f"size {w1} {h1} {w2} {h2}")
    for row in range(min(h1, h2) // ch):
        for col in range(min(w1, w2) // cw):
            same = all(a[row * ch + y][col * cw:(col + 1) * cw] == b[row * ch + y][col * cw:(col + 1) * cw]
                       for y in range(ch))
            if not same:
                print(f"cell {row + 1} {col + 1}")


if __name__ == "__main__":
    main()
