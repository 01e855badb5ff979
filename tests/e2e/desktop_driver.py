#!/usr/bin/python3
"""Drives the desktop program as a user does, under an X server with a tray
host (see desktop_test.sh): finds windows and controls over AT-SPI, clicks
them with the pointer (xdotool), and keeps a screenshot of every window.

  1. The main window appears with the demo station's address in its box.
  2. "Bottle It!" records the demo station; its first song reaches the
     console line and the save folder.
  3. The Minimize button hides the window to the tray; the tray icon's
     menu ("Show") brings it back, and so does a double-click on the icon.
  4. The settings dialog's pages, the statistics, ripped-songs, about,
     station search and directory windows are opened, photographed and
     closed; the station search opens ready to type a name; the directory
     shows its welcome page, the front page of the local directory server,
     and the genre page that one of its links leads to, and Escape closes it.
  5. With the window in the tray, the program is started again with a
     playlist file (the one that SECOND_START_PLAYLIST names): that start
     ends at once with status 0, and the running program comes back from
     the tray with the file's first stream address in its box.
  6. The tray menu's "Exit" ends the program (desktop_test.sh times the end).

Usage: desktop_driver.py RECORDING_FOLDER SHOT_FOLDER SERVER_LOG
(the program's path and folder in PROGRAM and PROGRAM_HOME)
Exit status 0 when every step held, 1 otherwise (the reason on stderr; with
DRIVER_DUMP set, followed by the program's accessibility tree).
"""

import os
import re
import subprocess
import sys
import time

import pyatspi

import atspi_lib
from atspi_lib import application, children, descendants, fail, showing, wait_for

MAIN_TITLE = "Airwavebottler 0.7.1.9"
WELCOME = "Welcome to Airwavebottler 0.7.1.9"
# The demo station's titles, as the console line shows them.
DEMO_TITLES = [
    "The Paper Lanterns - Copper Skies",
    "Marta Ventisca - Nubes de Invierno",
    "Hljómsveit Fjarðarljós - Vetrarnótt á Heiðinni",
    "Северный Ветер - Песня о Далёкой Звезде",
    "Dawn O'Reilly - Don't Wait for the Tide",
    "Quiet Harbour - Rain & Shine",
]

SHOTS = []


def dump(node, depth=0):
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        place = (box.x, box.y, box.width, box.height)
    except Exception:
        place = None
    print("  " * depth + "%s %r %r %s %s" % (node.getRoleName(), node.name, node.description, place,
                                           showing(node)), file=sys.stderr)
    for child in children(node):
        dump(child, depth + 1)


def dump_program():
    if os.environ.get("DRIVER_DUMP"):
        app = application()
        if app is not None:
            dump(app)


atspi_lib.on_failure = dump_program


def find(root, role, name=None, contains=None, visible=True):
    """As atspi_lib.find, but of the controls on the screen unless asked otherwise."""
    return atspi_lib.find(root, role, name, contains, visible=visible)


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if box.width <= 0 or box.height <= 0:
        fail("%r has no place on the screen" % node.name)
    return box


def xdotool(*arguments):
    subprocess.run(["xdotool"] + [str(a) for a in arguments], check=True)


def click(node, button=1):
    if node is None:
        fail("a control to click is not on the screen")
    box = extents(node)
    xdotool("mousemove", box.x + box.width // 2, box.y + box.height // 2, "click", button)
    # The pointer leaves, so that no hover state stays in the next screenshot.
    time.sleep(0.1)
    xdotool("mousemove", 0, 0)


def screenshot(name, node=None):
    """The whole screen, or the window `node` cut out of it."""
    time.sleep(0.4)  # the last repaint
    path = os.path.join(SHOT_FOLDER, name + ".png")
    command = ["import", "-window", "root"]
    if node is not None:
        box = extents(node)
        command += ["-crop", "%dx%d+%d+%d" % (box.width, box.height, box.x, box.y), "+repage"]
    subprocess.run(command + [path], check=True)
    SHOTS.append(path)


def frames(app):
    return [node for node in children(app) if node.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG,
                                                                   pyatspi.ROLE_WINDOW) and showing(node)]


def new_window(app, before, what):
    """The program's window that has appeared since `before` was taken (not
    the browser's own top-level view, which comes with the directory)."""
    def probe():
        fresh = [node for node in frames(app)
                 if node.name != "Offscreen" and not any(node == old for old in before)]
        return fresh[0] if fresh else None
    return wait_for(what, probe)


def gone(app, window):
    return not any(node == window for node in frames(app))


def press_escape(app, window, what):
    xdotool("key", "Escape")
    wait_for(what + " to close", lambda: gone(app, window), 10)


def tray_icon_place():
    """The middle of the tray host's panel, which holds the program's icon."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^panel$"],
                           capture_output=True, text=True).stdout.split()
    if not found:
        fail("the tray host's panel is not on the screen")
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[0]],
                              capture_output=True, text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in geometry.split())
    return int(values["X"]) + int(values["WIDTH"]) // 2, int(values["Y"]) + int(values["HEIGHT"]) // 2


def tray_menu(entry, place):
    """Right-clicks the tray icon and chooses `entry`, the menu's entry number
    `place` among those shown. Qt's tray menu is not on the accessibility
    bus, so it is gone through with the keys, as a keyboard user does: while
    the window is hidden it shows "Show" and "Exit", else "Hide" and "Exit"."""
    x, y = tray_icon_place()
    xdotool("mousemove", x, y, "click", 3)
    screenshot("tray-menu-" + entry.lower())
    xdotool("key", *(["Down"] * place), "Return")


def settings_pages(app, main):
    before = frames(app)
    click(find(main, pyatspi.ROLE_PUSH_BUTTON, "Settings"))
    dialog = new_window(app, before, "the settings dialog")
    tree = wait_for("the settings dialog's page list", lambda: find(dialog, pyatspi.ROLE_TREE, "Pages")
                    or find(dialog, pyatspi.ROLE_TREE_TABLE, "Pages") or find(dialog, pyatspi.ROLE_LIST, "Pages"))
    items = [node for node in descendants(tree)
             if node.getRole() in (pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_TREE_ITEM, pyatspi.ROLE_LIST_ITEM)
             and node.name]
    names = [item.name for item in items]
    if len(items) != 5:
        fail("the settings dialog has the pages %r, expected five" % names)
    for number, item in enumerate(items, 1):
        click(item)
        wait_for("the page \"%s\" to be chosen" % item.name,
                 lambda: item.getState().contains(pyatspi.STATE_SELECTED), 5)
        screenshot("settings-%d" % number, dialog)
    print("settings pages: %r" % names)
    press_escape(app, dialog, "the settings dialog")


def shown_parts(window):
    """Which controls of a window are on the screen, by role, name and
    description (labels left out: their names are the figures they show)."""
    return sorted((node.getRoleName(), node.name, node.description) for node in descendants(window)
                  if showing(node) and node.getRole() != pyatspi.ROLE_LABEL)


def changes(window, before, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if shown_parts(window) != before:
            return True
        time.sleep(0.2)
    return False


def statistics(app, main):
    before = frames(app)
    click(find(main, pyatspi.ROLE_PUSH_BUTTON, "Info"))
    window = new_window(app, before, "the statistics window")
    tabs = [node for node in descendants(window) if node.getRole() == pyatspi.ROLE_PAGE_TAB]
    if len(tabs) < 2:
        fail("the statistics window has the tabs %r" % [tab.name for tab in tabs])
    # Each tab is chosen in turn; every one but the tab shown at the opening
    # brings other controls on the screen.
    unchanged = []
    for tab in tabs:
        parts = shown_parts(window)
        click(tab)
        if not changes(window, parts, 3):
            unchanged.append(tab.name)
        screenshot("statistics-" + tab.name.lower().replace(" ", "-"), window)
    if len(unchanged) > 1:
        fail("choosing the statistics tabs %r changed nothing" % unchanged)
    press_escape(app, window, "the statistics window")


def ripped_songs(app, main):
    button = find(main, pyatspi.ROLE_PUSH_BUTTON, "Rip List")
    before = frames(app)
    click(button)
    window = new_window(app, before, "the ripped-songs window")
    screenshot("ripped-songs", window)
    click(button)
    wait_for("the ripped-songs window to close", lambda: gone(app, window), 10)


def about(app, main):
    before = frames(app)
    click(find(main, pyatspi.ROLE_PUSH_BUTTON, "About Airwavebottler"))
    window = new_window(app, before, "the about window")
    screenshot("about", window)
    press_escape(app, window, "the about window")


def station_search(app, main):
    before = frames(app)
    click(find(main, pyatspi.ROLE_PUSH_BUTTON, "Radio Browser"))
    window = new_window(app, before, "the station search")
    # A plain window: its controls are there at once, each with its name.
    wait_for("the station search's name box", lambda: find(window, pyatspi.ROLE_TEXT, "Name"), 10)
    for role, name in ((pyatspi.ROLE_PUSH_BUTTON, "Search"), (pyatspi.ROLE_TABLE, "Stations found"),
                       (pyatspi.ROLE_PUSH_BUTTON, "Record"), (pyatspi.ROLE_TEXT, "Country")):
        if find(window, role, name) is None:
            fail("the station search has no %s %r" % (pyatspi.Role(role), name))
    screenshot("station-search", window)
    click(find(window, pyatspi.ROLE_PUSH_BUTTON, "Close"))
    wait_for("the station search to close", lambda: gone(app, window), 10)


def requests(log):
    with open(log, encoding="utf-8") as lines:
        return [line.strip() for line in lines]


def directory(app, main, server_log):
    before = frames(app)
    click(find(main, pyatspi.ROLE_PUSH_BUTTON, "ShoutCast"))
    window = new_window(app, before, "the directory window")

    def page_with(text):
        # The browser's document, once a part of it reads `text`.
        def probe():
            for node in descendants(app):
                if node.getRole() == pyatspi.ROLE_DOCUMENT_WEB and any(
                        text in part.name for part in descendants(node)):
                    return node
            return None
        return probe

    wait_for("the directory's welcome page", page_with("Welcome to the ShoutCast station directory"), 60)
    screenshot("directory-welcome", window)
    if requests(server_log):
        fail("opening the directory fetched %r" % requests(server_log))

    click(find(window, pyatspi.ROLE_PUSH_BUTTON, "Refresh"))
    document = wait_for("the directory's front page", page_with("Radio One"), 30)
    screenshot("directory-front", window)
    link = wait_for("the front page's genre link", lambda: find(document, pyatspi.ROLE_LINK, "Next"), 10)
    click(link)
    wait_for("the genre page", page_with("Jazz Three"), 30)
    screenshot("directory-genre", window)
    wanted = ["GET /", "GET /index.phtml?sgenre=Jazz&startat=25"]
    if requests(server_log) != wanted:
        fail("the directory server was asked %r, expected %r" % (requests(server_log), wanted))

    # Escape closes it, the page having the keyboard after the click on its link.
    press_escape(app, window, "the directory window")


def second_start(window):
    """Step 5: a later start hands the first address of a playlist file over."""
    playlist, address = os.environ["SECOND_START_PLAYLIST"], os.environ["SECOND_START_ADDRESS"]
    click(find(window, pyatspi.ROLE_PUSH_BUTTON, "Minimize"))
    wait_for("the main window to hide", lambda: not showing(window), 10)
    started = time.monotonic()
    later = subprocess.run([os.environ["PROGRAM"], "--home", os.environ["PROGRAM_HOME"], playlist],
                           capture_output=True, text=True, timeout=30)
    if later.returncode != 0:
        fail("the second start ended with status %d: %s" % (later.returncode, later.stderr))
    print("the second start handed its address over and ended in %.0f ms" % ((time.monotonic() - started) * 1000))
    wait_for("the main window back for the second start", lambda: showing(window), 10)
    wait_for("the playlist's address in the box",
             lambda: (find(window, pyatspi.ROLE_COMBO_BOX) or window).name == address, 10)
    screenshot("main-second-start", window)


def main():
    global SHOT_FOLDER
    folder, SHOT_FOLDER, server_log = sys.argv[1:4]

    app = wait_for("the program on the accessibility bus", application, 30)
    window = wait_for("the main window", lambda: find(app, pyatspi.ROLE_FRAME, MAIN_TITLE), 30)
    console = wait_for("the console line", lambda: next(
        (node for node in descendants(window) if node.getRole() == pyatspi.ROLE_LABEL
         and node.description == "Console"), None))
    wait_for("the welcome text", lambda: console.name == WELCOME)
    box = find(window, pyatspi.ROLE_COMBO_BOX)
    # --demo puts the demo station's address into the box.
    if box is None or not re.fullmatch(r"127\.0\.0\.1:[0-9]+/", box.name):
        fail("the address box holds %r, not the demo station's address" % (box and box.name))
    screenshot("main", window)
    screenshot("screen-at-start")

    click(find(window, pyatspi.ROLE_PUSH_BUTTON, "Bottle It!"))
    wait_for("a song of the demo station on the console line", lambda: console.name in DEMO_TITLES, 30)
    wait_for("the first song in " + folder, lambda: any(
        os.path.getsize(os.path.join(folder, name)) > 0 for name in os.listdir(folder)), 20)
    screenshot("main-recording", window)

    click(find(window, pyatspi.ROLE_PUSH_BUTTON, "Minimize"))
    wait_for("the main window to hide", lambda: not showing(window), 10)
    screenshot("screen-in-tray")
    tray_menu("Show", 1)
    wait_for("the main window back from the tray", lambda: showing(window), 10)
    screenshot("main-from-tray", window)
    # A double-click on the tray icon brings it back too: its first click
    # must not open the menu, which would take the second.
    click(find(window, pyatspi.ROLE_PUSH_BUTTON, "Minimize"))
    wait_for("the main window to hide again", lambda: not showing(window), 10)
    x, y = tray_icon_place()
    xdotool("mousemove", x, y, "click", "--repeat", 2, "--delay", 80, 1)
    wait_for("the main window back after a double-click on the tray icon", lambda: showing(window), 10)

    settings_pages(app, window)
    statistics(app, window)
    ripped_songs(app, window)
    about(app, window)
    station_search(app, window)
    directory(app, window, server_log)
    second_start(window)
    screenshot("screen-before-exit")

    tray_menu("Exit", 2)
    print("screenshots: " + " ".join(os.path.basename(path) for path in SHOTS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
