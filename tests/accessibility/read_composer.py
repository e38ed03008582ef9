#!/usr/bin/python3
"""Reads the composer of process PID as a screen reader does, through AT-SPI:
every control that takes the focus has a role and a name; the To field is a
text whose content and caret can be read; typing into it (the window test
types once this prints "type") is heard as a text-changed event.
The attachment list is a table: its headings, rows and selection are printed
as read, again after the window sorts it (asked with "sort"), and what is
heard when the window selects and focuses a row (asked with "select"), adds
a file (asked with "add") and removes every row (asked with "clear").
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


def print_table(table):
    cells = table.queryTable()
    print("table %r rows %d columns %d" % (table.name, cells.nRows, cells.nColumns))
    for column in range(cells.nColumns):
        heading = cells.getColumnHeader(column)
        print("heading %d %r %r" % (column, heading.name if heading else None,
                                     cells.getColumnDescription(column)))
    for row in range(cells.nRows):
        print("row %d %r" % (row, [cells.getAccessibleAt(row, column).name
                                   for column in range(cells.nColumns)]))
    print("selected rows %r" % sorted(cells.getSelectedRows()))
    selection = table.querySelection()
    print("selected children %r" % [selection.getSelectedChild(i).name
                                    for i in range(selection.nSelectedChildren)], flush=True)


def placed(table):
    """Whether the first row's cells lie left to right inside the table, each
    under its heading, and the table finds each of them and each heading at its place."""
    cells = table.queryTable()
    box = table.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    row = [cells.getAccessibleAt(0, c).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
           for c in range(cells.nColumns)]
    headings = [cells.getColumnHeader(c).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                for c in range(cells.nColumns)]
    inside = all(box.x <= r.x and r.x + r.width <= box.x + box.width + 1 and
                 box.y <= r.y and r.y + r.height <= box.y + box.height for r in row[:2])
    in_order = all(a.x + a.width <= b.x and a.y == b.y for a, b in zip(row, row[1:]))
    under = all(h.x == r.x and h.width == r.width and h.y + h.height <= r.y
                for h, r in zip(headings, row))
    # What the table finds at the middle of each of them is that one.
    component = table.queryComponent()
    expected = [cells.getAccessibleAt(0, c).name for c in range(cells.nColumns)] + \
        [cells.getColumnHeader(c).name for c in range(cells.nColumns)]
    found = []
    for r in row + headings:
        hit = component.getAccessibleAtPoint(r.x + r.width // 2, r.y + r.height // 2,
                                             pyatspi.DESKTOP_COORDS)
        found.append(hit.name if hit else None)
    if not (inside and in_order and under) or found != expected:
        print("table at %r, cells at %r, headings at %r, found %r" % (
            tuple(box), [tuple(r) for r in row], [tuple(h) for h in headings], found))
    return inside and in_order and under and found == expected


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

    tables = [c for c in controls if c.getRole() == pyatspi.ROLE_TABLE]
    if len(tables) != 1:
        print("FAIL %d tables" % len(tables))
        return 1
    table = tables[0]
    print_table(table)
    print("cells placed %r" % placed(table), flush=True)

    heard = []
    steps = {"typed": False, "sorted": False, "selected": False, "focused": False,
             "inserted": False, "deleted": False}

    def finish_when_done():
        if all(steps.values()):
            pyatspi.Registry.stop()

    def on_insert(event):
        if event.source == to_field and not steps["typed"]:
            heard.append(event.any_data)
            steps["typed"] = True
            print("sort", flush=True)

    def on_reordered(event):
        if event.source == table and not steps["sorted"]:
            steps["sorted"] = True
            print("after sort")
            print_table(table)
            print("select", flush=True)

    def after_selection_and_focus():
        if steps["selected"] and steps["focused"] and not steps["inserted"]:
            print("add", flush=True)

    def on_selection(event):
        if event.source == table and steps["sorted"] and not steps["inserted"]:
            steps["selected"] = True
            print("heard selection %r" % sorted(table.queryTable().getSelectedRows()), flush=True)
            after_selection_and_focus()

    def on_descendant(event):
        if event.source == table and steps["sorted"] and event.any_data is not None:
            steps["focused"] = True
            print("heard focus on %r" % event.any_data.name, flush=True)
            after_selection_and_focus()

    def on_inserted(event):
        if event.source == table and not steps["inserted"]:
            steps["inserted"] = True
            print("heard row %d inserted" % event.detail1)
            print_table(table)
            print("clear", flush=True)

    def on_deleted(event):
        if event.source == table and steps["inserted"]:
            steps["deleted"] = True
            print("heard rows %d to %d deleted, %d left" % (
                event.detail1, event.detail1 + event.detail2, table.queryTable().nRows), flush=True)
            finish_when_done()

    pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")
    pyatspi.Registry.registerEventListener(on_reordered, "object:row-reordered")
    pyatspi.Registry.registerEventListener(on_selection, "object:selection-changed")
    pyatspi.Registry.registerEventListener(on_descendant, "object:active-descendant-changed")
    pyatspi.Registry.registerEventListener(on_inserted, "object:row-inserted")
    pyatspi.Registry.registerEventListener(on_deleted, "object:row-deleted")
    GLib.timeout_add(100, lambda: print("type", flush=True) and False)
    GLib.timeout_add(15000, lambda: pyatspi.Registry.stop() and False)
    pyatspi.Registry.start()
    if heard != ["x"]:
        failures.append("heard %r after typing" % heard)
    for step, done in steps.items():
        if not done:
            failures.append("nothing heard for " + step)
    for failure in failures:
        print("FAIL " + failure)
    print("done", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
