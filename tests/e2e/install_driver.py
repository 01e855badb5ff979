#!/usr/bin/python3
"""The desktop program of an unpacked package finds its browser module
(install_test.sh runs it under an X server with the AT-SPI bus): the module
is not mapped while the directory window has not been shown; the window's
button ("ShoutCast") maps it from the folder given, not the notice that it
is missing.

Usage: install_driver.py PID MODULE_PATH   (exit 0 when it was loaded, else 1)
"""

import sys

import pyatspi

import desktop_driver as driver


def mapped(pid, module):
    with open("/proc/%s/maps" % pid, encoding="utf-8") as maps:
        return any(line.rstrip().endswith(" " + module) for line in maps)


def main():
    pid, module = sys.argv[1:3]
    app = driver.wait_for("the program on the accessibility bus", driver.application, 30)
    window = driver.wait_for("the main window", lambda: driver.find(app, pyatspi.ROLE_FRAME, driver.MAIN_TITLE), 30)
    if mapped(pid, module):
        driver.fail("the browser module was loaded before the directory was shown")
    driver.click(driver.find(window, pyatspi.ROLE_PUSH_BUTTON, "ShoutCast"))

    def outcome():
        if mapped(pid, module):
            return "loaded"
        if driver.find(app, pyatspi.ROLE_LABEL, contains="browser module is missing"):
            return "missing"
        return None

    if driver.wait_for("the browser module, or the notice that it is missing", outcome, 60) == "missing":
        driver.fail("the directory window says that its browser module is missing: %s was not loaded" % module)
    print("the directory window loaded " + module)
    return 0


if __name__ == "__main__":
    sys.exit(main())
