#!/usr/bin/python3
"""Reads the composer of process PID as a screen reader does, through AT-SPI:
every control that takes the focus has a role and a name; the To field is a
text whose content and caret can be read; typing into it (the window test
types once this prints "type") is heard as a text-changed event.
Usage: read_composer.py PID EXPECTED_TO_TEXT EXPECTED_CARET"""
import sys

import pyatspi
from gi.repository import GLib


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for _ in range(100):
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # a program that ended meanwhile
                continue
        GLib.usleep(50000)
    return None


def walk(node, found):
    for child in node:
        if child is None:
            continue
        found.append(child)
        walk(child, found)


def main():
    pid, expected_text, expected_caret = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    app = find_application(pid)
    if app is None:
        print("FAIL no application of process %d on the accessibility bus" % pid)
        return 1
    controls = []
    walk(app, controls)
    failures = []
    focusable = [c for c in controls if c.getState().contains(pyatspi.STATE_FOCUSABLE)
                 and c.getState().contains(pyatspi.STATE_SHOWING)]
    for control in focusable:
        role, name = control.getRoleName(), control.name
        print("control %s %r" % (role, name))
        if not name:
            failures.append("a %s without a name" % role)
    to_fields = [c for c in controls if c.getRole() == pyatspi.ROLE_TEXT and c.name == "To"]
    if len(to_fields) != 1:
        print("FAIL %d text controls named To" % len(to_fields))
        return 1
    to_field = to_fields[0]
    for name in ("Cc", "Bcc", "Subject", "From"):
        if not any(c.name == name for c in focusable):
            failures.append("no control named " + name)
    text = to_field.queryText()
    if text.getText(0, -1) != expected_text:
        failures.append("To reads %r" % text.getText(0, -1))
    if text.caretOffset != expected_caret:
        failures.append("To's caret at %d" % text.caretOffset)

    heard = []

    def on_insert(event):
        if event.source == to_field:
            heard.append(event.any_data)
            pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")
    GLib.timeout_add(100, lambda: print("type", flush=True) and False)
    GLib.timeout_add(10000, lambda: pyatspi.Registry.stop() and False)
    pyatspi.Registry.start()
    if heard != ["x"]:
        failures.append("heard %r after typing" % heard)
    for failure in failures:
        print("FAIL " + failure)
    print("done", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
