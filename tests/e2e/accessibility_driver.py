#!/usr/bin/python3
"""Drives the desktop program's main window as a screen reader does, over
AT-SPI: finds the window and its controls by their accessible names, presses
"Bottle It!", reads the console line while the demo station is recorded,
presses "Stop" and ends the program with its close button.

Usage: accessibility_driver.py RECORDING_FOLDER
Exit status 0 when every step held, 1 otherwise (the reason on stderr).
"""

import os
import sys

import pyatspi

from atspi_lib import application, descendants, fail, find, press, wait_for

WELCOME = "Welcome to Airwavebottler 0.7.1.9"
FIRST_SONG = "The Paper Lanterns - Copper Skies"


def main():
    folder = sys.argv[1]
    app = wait_for("the program on the accessibility bus", application)
    window = wait_for("the main window", lambda: find(app, pyatspi.ROLE_FRAME, "Airwavebottler 0.7.1.9"))

    # Every control a user presses or types into has a name to be read by.
    buttons = [node for node in descendants(window) if node.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    names = sorted(button.name for button in buttons)
    expected = sorted(["Bottle It!", "Stop", "Rip List", "ShoutCast", "Radio Browser", "Info", "Settings",
                       "About Airwavebottler", "Minimize", "Exit"])
    if names != expected:
        fail("the buttons are named %r, expected %r" % (names, expected))
    # The address box is read with the caption that labels it.
    box = find(window, pyatspi.ROLE_COMBO_BOX)
    if box is None:
        fail("no address box")
    labels = [relation.getTarget(index).name for relation in box.getRelationSet()
              if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
              for index in range(relation.getNTargets())]
    if labels != ["Address:"]:
        fail("the address box is labelled by %r" % labels)
    for button in buttons:
        if not button.getState().contains(pyatspi.STATE_FOCUSABLE):
            fail("the button %r does not take the focus" % button.name)

    console = wait_for("the console line", lambda: find(window, pyatspi.ROLE_LABEL, description="Console"))
    wait_for("the welcome text", lambda: console.name == WELCOME)

    press(find(window, pyatspi.ROLE_PUSH_BUTTON, "Bottle It!"))
    # The demo station's first song, as the console line shows it.
    shown = []

    def song():
        if not shown or shown[-1] != console.name:
            shown.append(console.name)
        return console.name == FIRST_SONG
    wait_for("the first song on the console line", song)
    print("console line while recording: %r" % shown)
    if not any(os.path.getsize(os.path.join(folder, name)) > 0 for name in os.listdir(folder)):
        fail("nothing was recorded into " + folder)

    press(find(window, pyatspi.ROLE_PUSH_BUTTON, "Stop"))
    ended = wait_for("the end of the recording on the console line",
                     lambda: console.name in ("Disconnected.", "Connection closed.") and console.name)
    print("console line after Stop: %r" % ended)

    press(find(window, pyatspi.ROLE_PUSH_BUTTON, "Exit"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
