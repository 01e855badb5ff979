#!/usr/bin/env bash
# The desktop program as a screen reader sees it: under Xvfb, on a session
# bus of its own with the AT-SPI registry, the program records its built-in
# demo station while accessibility_driver.py finds the main window by name,
# presses "Bottle It!", reads the console line, presses "Stop" and closes the
# program with its close button, which must end it.
#
# Needs (Debian): xvfb, dbus (dbus-run-session), at-spi2-core, python3-pyatspi.
# Usage: accessibility_test.sh BIN_DIR   (exit 0 pass, 1 fail, 77 skipped; on
# CI a missing package fails instead)

set -u
BIN=$(cd "${1:?usage: accessibility_test.sh BIN_DIR}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
PROGRAM="$BIN/airwavebottler"
PYTHON=/usr/bin/python3 # Debian's, which has python3-pyatspi
BUS_LAUNCHER=/usr/libexec/at-spi-bus-launcher

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
skip() {
  if [ "${CI:-}" = true ]; then fail "$* (CI does not skip)"; fi
  echo "SKIP: $*" >&2
  exit 77
}

[ -x "$PROGRAM" ] || skip "$PROGRAM is not built (the desktop program is off)"
command -v Xvfb > /dev/null || skip "Xvfb is missing (install xvfb)"
command -v dbus-run-session > /dev/null || skip "dbus-run-session is missing (install dbus)"
[ -x "$BUS_LAUNCHER" ] || skip "the AT-SPI bus is missing (install at-spi2-core)"
"$PYTHON" -c "import pyatspi" 2> /dev/null || skip "pyatspi is missing (install python3-pyatspi)"

WORK=$(mktemp -d /tmp/awb-a11y.XXXXXX)
# shellcheck source=xvfb_lib.sh
. "$HERE/xvfb_lib.sh"

# A program folder of its own: the built languages and a settings file that
# records into the work folder.
mkdir -p "$WORK/home" "$WORK/rec"
cp -r "$BIN/System" "$WORK/home/"
rm -f "$WORK/home/System/settings.ini"
printf '[Main Settings]\r\nLanguage=English\r\nMax Recents=5\r\nBrowser Refresh=0\r\n[File Settings]\r\nDestination Folder=%s\r\n[ShoutCast]\r\nAddress List=\r\n' \
  "$WORK/rec" > "$WORK/home/System/settings.ini"

start_xvfb

# On the session bus: the AT-SPI bus, the program, then the driver. The
# program must end by its close button, with exit status 0.
cat > "$WORK/session.sh" << EOF
set -u
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
"$BUS_LAUNCHER" --launch-immediately > "$WORK/bus.log" 2>&1 &
BUS=\$!
"$PROGRAM" --home "$WORK/home" --demo > "$WORK/program.log" 2>&1 &
APP=\$!
timeout 90 "$PYTHON" "$HERE/accessibility_driver.py" "$WORK/rec"
DRIVER=\$?
for _ in \$(seq 100); do kill -0 \$APP 2> /dev/null || break; sleep 0.1; done
if kill -0 \$APP 2> /dev/null; then
  echo "FAIL: the close button did not end the program" >&2
  kill \$APP
  wait \$APP
  kill \$BUS 2> /dev/null
  exit 1
fi
wait \$APP
STATUS=\$?
kill \$BUS 2> /dev/null
[ \$DRIVER -eq 0 ] || exit 1
[ \$STATUS -eq 0 ] || { echo "FAIL: the program ended with status \$STATUS" >&2; exit 1; }
exit 0
EOF
timeout 150 dbus-run-session -- bash "$WORK/session.sh" 2> >(grep -v "Failed to set fd limit" >&2)
RESULT=$?
if [ $RESULT -ne 0 ]; then
  echo "--- program output" >&2
  cat "$WORK/program.log" >&2
  fail "the accessibility run failed ($RESULT)"
fi
ls "$WORK/rec" | grep -q . || fail "nothing was recorded"
echo "ok: the main window was driven over AT-SPI"
