#!/usr/bin/env python3
"""Splits an .ico file into the two kinds of resource that a program file holds for it.

    ico-resources.py ICON.ico OUTDIR ID [ID ...]

writes OUTDIR/icon-ID.bin for each image, in the file's order (the raw image, as an RT_ICON
resource holds it), and OUTDIR/icon-group.bin, the RT_GROUP_ICON directory that names the images
by these ids. A plain ICON statement of a resource script numbers the images itself; binding the
pieces with numeric-type statements keeps the ids we choose.
"""

import struct
import sys
from pathlib import Path

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def fail(message):
    sys.exit(f"ico-resources: {message}")


def split(data, ids):
    if len(data) < 6:
        fail("file too short for an icon directory")
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        fail("not an icon file")
    if count != len(ids):
        fail(f"the file holds {count} images but {len(ids)} ids were given")
    if 6 + 16 * count > len(data):
        fail("icon directory runs past the end of the file")

    images = []
    group = bytearray(struct.pack("<HHH", 0, 1, count))
    for i, res_id in enumerate(ids):
        width, height, colours, _, planes, bits, size, offset = struct.unpack_from(
            "<BBBBHHII", data, 6 + 16 * i)
        if size == 0 or offset < 6 + 16 * count or offset + size > len(data):
            fail(f"image {i} lies outside the file")
        image = data[offset:offset + size]
        # Some writers leave planes and bit count 0 in the file's directory; the program file's
        # group directory should carry the real ones, which the image's own header holds.
        if not image.startswith(PNG_SIGNATURE) and (planes == 0 or bits == 0):
            if len(image) < 16:
                fail(f"image {i} too short for its bitmap header")
            planes, bits = struct.unpack_from("<HH", image, 12)
        group += struct.pack("<BBBBHHIH", width, height, colours, 0, planes, bits, size, res_id)
        images.append((res_id, image))
    return images, bytes(group)


def main(argv):
    if len(argv) < 4:
        fail("usage: ico-resources.py ICON.ico OUTDIR ID [ID ...]")
    source, outdir = Path(argv[1]), Path(argv[2])
    try:
        ids = [int(a) for a in argv[3:]]
    except ValueError:
        fail("ids must be numbers")
    if any(not 1 <= i <= 0xFFFF for i in ids) or len(set(ids)) != len(ids):
        fail("ids must be distinct numbers from 1 to 65535")
    images, group = split(source.read_bytes(), ids)
    outdir.mkdir(parents=True, exist_ok=True)
    for res_id, image in images:
        (outdir / f"icon-{res_id}.bin").write_bytes(image)
    (outdir / "icon-group.bin").write_bytes(group)


if __name__ == "__main__":
    main(sys.argv)
