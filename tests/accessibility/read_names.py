#!/usr/bin/python3
"""Prints the role and the name of every control of process PID that shows,
as a screen reader reads them through AT-SPI, one "role|name" line each, then
"done". Usage: read_names.py PID"""
import sys

import pyatspi
from gi.repository import GLib


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    app = None
    for _ in range(100):
        for candidate in desktop:
            try:
                if candidate is not None and candidate.get_process_id() == pid:
                    app = candidate
            except Exception:  # a program that ended meanwhile
                continue
        if app is not None:
            break
        GLib.usleep(50000)
    if app is None:
        print("FAIL no application of process %d on the accessibility bus" % pid)
        return 1

    def walk(node):
        for child in node:
            if child is None:
                continue
            if child.getState().contains(pyatspi.STATE_SHOWING):
                print("%s|%s" % (child.getRoleName(), child.name))
            walk(child)

    walk(app)
    print("done", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
