#!/usr/bin/env python3
"""Writes a Windows icon file (.ico) holding the given PNG pictures, one entry each.

Usage: icon_file.py OUTPUT.ico SIZE.png...  Each picture must be square, at most 256 px.
"""
import struct
import sys


def main(output, pictures):
    images = []
    for name in pictures:
        with open(name, "rb") as file:
            data = file.read()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            sys.exit(f"{name}: not a PNG picture")
        width, height = struct.unpack(">II", data[16:24])
        if width != height or width > 256:
            sys.exit(f"{name}: {width}x{height}, not square up to 256 px")
        images.append((width, data))
    offset = 6 + 16 * len(images)
    header = struct.pack("<HHH", 0, 1, len(images))
    entries = b""
    for size, data in images:
        # A size of 256 is written as 0; the planes and bit depth are those of a 32-bit picture.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(output, "wb") as file:
        file.write(header + entries + b"".join(data for _, data in images))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
