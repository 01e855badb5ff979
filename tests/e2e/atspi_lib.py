"""What the drivers of the desktop program share: finding the program and its
controls over AT-SPI as a screen reader does, waiting for what the program
shows, pressing buttons through their actions, and failing with a reason.
"""

import sys
import time

import pyatspi

# Called before a failure ends the driver, to say more (a driver may set it).
on_failure = None


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    if on_failure is not None:
        on_failure()
    sys.exit(1)


def wait_for(what, probe, limit=20.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        try:
            found = probe()
        except Exception:  # the tree changes under a reader; look again
            found = None
        if found:
            return found
        time.sleep(0.2)
    fail("timed out waiting for " + what)


def children(node):
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield child


def descendants(node):
    for child in children(node):
        yield child
        yield from descendants(child)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find(root, role, name=None, contains=None, description=None, visible=False):
    """The first node below `root` of that role whose name is `name` (or
    holds `contains`) and whose description is `description`; with
    `visible`, only one that is on the screen."""
    for node in descendants(root):
        if node.getRole() != role:
            continue
        if name is not None and node.name != name:
            continue
        if contains is not None and contains not in node.name:
            continue
        if description is not None and node.description != description:
            continue
        if visible and not showing(node):
            continue
        return node
    return None


def application():
    """The program on the accessibility bus, or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app.name == "airwavebottler":
            return app
    return None


def press(button):
    """Presses a button through its action, as a screen reader does."""
    action = button.queryAction()
    for index in range(action.nActions):
        if action.getName(index).lower() in ("press", "click", "activate"):
            action.doAction(index)
            return
    action.doAction(0)
