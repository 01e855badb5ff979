#!/usr/bin/env bash
# The desktop program end to end, as a user meets it: under Xvfb with a tray
# host (trayer) and a session bus with the AT-SPI registry, the program runs
# its built-in demo station and a settings file that splits songs, tags them
# and writes a song list and a playlist. desktop_driver.py records the demo
# through "Bottle It!", hides the window to the tray and brings it back
# through the tray menu, opens every other window (the directory against a
# local directory server) and ends the program through the tray menu's
# "Exit", which must end it within a few seconds; before that, a second
# start of the program with a playlist file hands the file's address to it
# and ends. Then every recorded song
# must decode (ffprobe, ffmpeg) and the song list and playlist must be there.
#
# Screenshots of every window go to $AWB_ARTEFACTS/desktop/ (default: the
# build's artefacts/ folder beside bin/), with the program's output. With
# KEEP_WORK=1 the work folder (settings, recordings, logs) stays; with
# DRIVER_DUMP=1 a failing step prints the program's accessibility tree.
#
# Needs (Debian): xvfb, trayer, xdotool, imagemagick, dbus (dbus-run-session),
# at-spi2-core, python3-pyatspi, ffmpeg.
# Usage: desktop_test.sh BIN_DIR   (exit 0 pass, 1 fail, 77 skipped; on CI a
# missing package fails instead)

set -u
BIN=$(cd "${1:?usage: desktop_test.sh BIN_DIR}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
PROGRAM="$BIN/airwavebottler"
PYTHON=/usr/bin/python3 # Debian's, which has python3-pyatspi
BUS_LAUNCHER=/usr/libexec/at-spi-bus-launcher
FIXTURE="$HERE/../data/directory/front.html"
EXIT_LIMIT_SECONDS=5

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
for tool in Xvfb:xvfb trayer:trayer xdotool:xdotool import:imagemagick dbus-run-session:dbus \
  ffprobe:ffmpeg ffmpeg:ffmpeg; do
  command -v "${tool%%:*}" > /dev/null || skip "${tool%%:*} is missing (install ${tool#*:})"
done
[ -x "$BUS_LAUNCHER" ] || skip "the AT-SPI bus is missing (install at-spi2-core)"
"$PYTHON" -c "import pyatspi" 2> /dev/null || skip "pyatspi is missing (install python3-pyatspi)"

ARTEFACTS="${AWB_ARTEFACTS:-$BIN/../artefacts}/desktop"
rm -rf "$ARTEFACTS"
mkdir -p "$ARTEFACTS" || fail "cannot make $ARTEFACTS"
ARTEFACTS=$(cd "$ARTEFACTS" && pwd)

WORK=$(mktemp -d /tmp/awb-desktop.XXXXXX)
# shellcheck source=xvfb_lib.sh
. "$HERE/xvfb_lib.sh"
# shellcheck source=decode_lib.sh
. "$HERE/decode_lib.sh"

# A program folder of its own: the built languages and a settings file that
# splits the recording into tagged songs with an HTML song list and a PLS
# playlist, saved into the work folder.
mkdir -p "$WORK/home" "$WORK/rec" "$WORK/user" "$WORK/runtime"
chmod 700 "$WORK/runtime"
cp -r "$BIN/System" "$BIN/Changelog.txt" "$WORK/home/"
rm -f "$WORK/home/System/settings.ini"
printf '%s\r\n' "[Main Settings]" "Language=English" "Max Recents=5" "Browser Refresh=0" "Split Files=1" \
  "ID3Tag=1" "Create Songlist=1" "Songlist Type=1" "Create Playlist=1" "PLS=1" "Set Folder Icon=0" \
  "[File Settings]" "Destination Folder=$WORK/rec" "Create CUE Files=0" "[ShoutCast]" "Address List=" \
  > "$WORK/home/System/settings.ini"

# The playlist file of the second start.
printf '%s\r\n' "[playlist]" "File1=http://radio.example.org:8000/live" "Title1=Second Start" > "$WORK/station.pls"

# The local directory site.
: > "$WORK/requests.log"
"$PYTHON" "$HERE/directory_server.py" "$FIXTURE" "$WORK/requests.log" > "$WORK/directory.port" &
PIDS+=($!)
for _ in $(seq 50); do [ -s "$WORK/directory.port" ] && break; sleep 0.1; done
DIRECTORY_PORT=$(head -n1 "$WORK/directory.port")
[ -n "$DIRECTORY_PORT" ] || fail "the directory server did not start"

start_xvfb

# The tray host, in the lower right corner, sized to its icons.
trayer --edge bottom --align right --widthtype request --height 32 > "$WORK/trayer.log" 2>&1 &
PIDS+=($!)
timeout 10 xdotool search --sync --onlyvisible --name '^panel$' > /dev/null ||
  fail "the tray host did not come up: $(cat "$WORK/trayer.log")"

# A Radio Browser server that is no HOST[:PORT] is refused before any
# window opens.
QT_QPA_PLATFORM=offscreen "$PROGRAM" --home "$WORK/home" --radio-browser-server "mirror.example.org/json" \
  > "$WORK/refused.log" 2>&1
refused=$?
[ "$refused" -eq 2 ] && grep -q -e '--radio-browser-server wants HOST\[:PORT\]' "$WORK/refused.log" ||
  fail "a bad --radio-browser-server gave $refused: $(cat "$WORK/refused.log")"

# On the session bus: the AT-SPI bus, the program, then the driver. The
# program must end by the tray menu's Exit, with exit status 0. The
# browser's name resolver knows 127.0.0.1 alone, so that no page of the
# directory reaches past this machine.
cat > "$WORK/session.sh" << EOF
set -u
export HOME="$WORK/user" XDG_RUNTIME_DIR="$WORK/runtime"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
export QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY=1
export QTWEBENGINE_CHROMIUM_FLAGS="--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"
"$BUS_LAUNCHER" --launch-immediately > "$WORK/bus.log" 2>&1 &
BUS=\$!
"$PROGRAM" --home "$WORK/home" --demo --directory-server "127.0.0.1:$DIRECTORY_PORT" > "$WORK/program.log" 2>&1 &
APP=\$!
echo \$APP > "$WORK/program.pid"
PROGRAM="$PROGRAM" PROGRAM_HOME="$WORK/home" SECOND_START_PLAYLIST="$WORK/station.pls" \\
  SECOND_START_ADDRESS=radio.example.org:8000/live \\
  timeout 180 "$PYTHON" "$HERE/desktop_driver.py" "$WORK/rec" "$ARTEFACTS" "$WORK/requests.log"
DRIVER=\$?
START=\$(date +%s%N)
for _ in \$(seq $((EXIT_LIMIT_SECONDS * 20))); do kill -0 \$APP 2> /dev/null || break; sleep 0.05; done
if kill -0 \$APP 2> /dev/null; then
  [ \$DRIVER -eq 0 ] && echo "FAIL: the tray menu's Exit did not end the program within $EXIT_LIMIT_SECONDS s" >&2
  kill \$APP
  wait \$APP
  kill \$BUS 2> /dev/null
  exit 1
fi
wait \$APP
STATUS=\$?
echo "the program ended \$(( (\$(date +%s%N) - START) / 1000000 )) ms after the driver's last step"
kill \$BUS 2> /dev/null
[ \$DRIVER -eq 0 ] || exit 1
[ \$STATUS -eq 0 ] || { echo "FAIL: the program ended with status \$STATUS" >&2; exit 1; }
exit 0
EOF
timeout 240 dbus-run-session -- bash "$WORK/session.sh" 2> >(grep -v "Failed to set fd limit" >&2)
RESULT=$?
cp "$WORK/program.log" "$ARTEFACTS/program.log" 2> /dev/null
if [ $RESULT -ne 0 ]; then
  echo "--- program output" >&2
  cat "$WORK/program.log" >&2
  fail "the desktop run failed ($RESULT); screenshots in $ARTEFACTS"
fi

# What the recording left: decodable songs, the song list and the playlist.
songs=0
while IFS= read -r -d '' file; do
  errors=$(decode_errors "$file")
  [ -z "$errors" ] || fail "\"${file##*/}\" does not decode cleanly: $errors"
  codec=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of default=nw=1:nk=1 "$file")
  [ "$codec" = mp3 ] || fail "\"${file##*/}\" is not MP3 ($codec)"
  songs=$((songs + 1))
done < <(find "$WORK/rec" -name '*.mp3' -size +0 -print0)
echo "recorded and decodable: $songs songs"
ls -l "$WORK/rec"
[ "$songs" -ge 2 ] || fail "only $songs songs were recorded"
ls "$WORK/rec"/*.html > /dev/null 2>&1 || fail "no song list was written"
ls "$WORK/rec"/*.pls > /dev/null 2>&1 || fail "no playlist was written"
echo "ok: the desktop program recorded, went to the tray and back, showed every window and ended; screenshots in $ARTEFACTS"
