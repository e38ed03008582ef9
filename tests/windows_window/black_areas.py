"""Finds solid black blocks in a window's screenshot, where the window's own
background should show: text strokes are thinner than a block, so any block
that is black through and through is paint that went missing.
Usage: black_areas.py IMAGE [BLOCK]   (exit 1 and the blocks' places when found)"""
import subprocess
import sys


def read_ppm(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:]
    return width, height, pixels


def black_blocks(width, height, pixels, block):
    # For each row, the columns where `block` black pixels in a row begin.
    row_starts = []
    for y in range(height):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        dark = [max(row[3 * x:3 * x + 3]) <= 24 for x in range(width)]
        starts = set()
        run = 0
        for x, is_dark in enumerate(dark):
            run = run + 1 if is_dark else 0
            if run >= block:
                starts.add(x - block + 1)
        row_starts.append(starts)
    found = []
    for y in range(height - block + 1):
        common = set(row_starts[y])
        for k in range(1, block):
            common &= row_starts[y + k]
            if not common:
                break
        for x in sorted(common):
            found.append((x, y))
    return found


def main():
    path = sys.argv[1]
    block = int(sys.argv[2]) if len(sys.argv) > 2 else 6
    width, height, pixels = read_ppm(path)
    found = black_blocks(width, height, pixels, block)
    if not found:
        return 0
    xs = [x for x, _ in found]
    ys = [y for _, y in found]
    print(f"{path}: {len(found)} black {block}x{block} blocks between ({min(xs)},{min(ys)}) and "
          f"({max(xs) + block},{max(ys) + block}), first at {found[0]}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
