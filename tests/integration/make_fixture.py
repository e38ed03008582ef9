"""Writes the message sources of the integration tests into a folder.

Usage: make_fixture.py FOLDER

An HTML page with two local pictures (one in a subfolder) and a remote one,
and a binary attachment of 200 kB, so that the body crosses many send chunks.
"""

import os
import struct
import sys
import zlib


def png(width, height, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def main():
    folder = sys.argv[1]
    os.makedirs(os.path.join(folder, "images"), exist_ok=True)
    with open(os.path.join(folder, "photo.png"), "wb") as out:
        out.write(png(64, 48, (200, 30, 30)))
    with open(os.path.join(folder, "images", "logo.png"), "wb") as out:
        out.write(png(16, 16, (0, 0, 255)))
    with open(os.path.join(folder, "newsletter.html"), "w", encoding="utf-8") as out:
        out.write(
            "<html><head><meta charset=\"utf-8\"><title>Newsletter</title></head>\n"
            "<body>\n<h1>Spring news</h1>\n<p>.A line that starts with a dot.</p>\n"
            "<img src=\"photo.png\" alt=\"photo\">\n<img src=\"images/logo.png\">\n"
            "<img src=\"https://www.quillpost.example/remote.png\">\n</body></html>\n"
        )
    with open(os.path.join(folder, "prices.bin"), "wb") as out:
        out.write(bytes((i * 7 + i // 251) % 256 for i in range(200_000)))


if __name__ == "__main__":
    main()
