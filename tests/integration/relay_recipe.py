"""Prints one block of docs/relay.md as the page gives it, with a private
instance's folders and ports swapped in, so that the relay test and the relay
benchmark run the recipe's own commands and files.

Usage: relay_recipe.py DOC SECTION INDEX [OLD=NEW]...

SECTION is the text of a "## " heading, INDEX counts that section's indented
blocks from 1. Each OLD=NEW is replaced in the block in the order given; every
OLD must occur in the page, so a swap that no longer matches fails loudly.
"""

import sys


def blocks(lines, section):
    found, inside, current = [], False, []
    for line in lines + ["## end"]:
        if line.startswith("## "):
            if inside:
                break
            inside = line[3:].strip() == section
            continue
        if not inside:
            continue
        if line.startswith("    "):
            current.append(line[4:])
        elif line.strip() == "" and current:
            current.append("")
        else:
            if current:
                found.append("\n".join(current).rstrip("\n") + "\n")
            current = []
    if current:
        found.append("\n".join(current).rstrip("\n") + "\n")
    return found


def main():
    doc, section, index = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(doc, encoding="utf-8") as page:
        text = page.read()
    found = blocks(text.splitlines(), section)
    if not 1 <= index <= len(found):
        sys.exit("%s: section %r has %d blocks, not %d" % (doc, section, len(found), index))
    block = found[index - 1]
    for swap in sys.argv[4:]:
        old, new = swap.split("=", 1)
        if old not in text:
            sys.exit("%s: %r is no longer in the page" % (doc, old))
        block = block.replace(old, new)
    sys.stdout.write(block)


if __name__ == "__main__":
    main()
