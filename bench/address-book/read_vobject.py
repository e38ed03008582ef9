"""The peer: Python's vobject reads the same vCard file, names and every address."""
import sys
import time

import vobject

start = time.perf_counter()
with open(sys.argv[1], encoding="utf-8") as f:
    rows = 0
    for card in vobject.readComponents(f):
        name = card.fn.value if hasattr(card, "fn") else ""
        for email in card.contents.get("email", []):
            rows += 1
print(f"{(time.perf_counter() - start) * 1000:.0f} {rows}")
