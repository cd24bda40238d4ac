#!/usr/bin/env python3
"""Prints the sizes, in pixels, of the whole bubble rings in a picture: the bounding boxes of
the connected parts (8-neighbours) of its cyan pixels that are square, one "W" a line, largest
first. A ring partly hidden by a bubble in front of it is seldom square; a ring that is whole
is as wide as its image's ring in device pixels. Reads a binary PPM (P6) on stdin."""
import sys


def read_ppm(data):
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise SystemExit("not an 8-bit binary PPM")
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def main():
    width, height, pixels = read_ppm(sys.stdin.buffer.read())
    cyan = bytearray(width * height)
    for i in range(width * height):
        if pixels[3 * i:3 * i + 3] == b"\x00\xff\xff":
            cyan[i] = 1
    sizes = []
    for start in range(width * height):
        if not cyan[start]:
            continue
        cyan[start] = 0
        stack = [start]
        left, right, top, bottom = width, -1, height, -1
        while stack:
            i = stack.pop()
            y, x = divmod(i, width)
            left, right, top, bottom = min(left, x), max(right, x), min(top, y), max(bottom, y)
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    nx, ny = x + dx, y + dy
                    if 0 <= nx < width and 0 <= ny < height and cyan[ny * width + nx]:
                        cyan[ny * width + nx] = 0
                        stack.append(ny * width + nx)
        if right - left == bottom - top:
            sizes.append(right - left + 1)
    for size in sorted(sizes, reverse=True):
        print(size)


main()
