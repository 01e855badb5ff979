#!/usr/bin/env bash
# Builds the desktop program and opens it, ready to record the built-in demo
# station: the station runs as long as the program does, its address is in
# the address box, and one press of "Bottle It!" records it into ./recordings,
# split at each title into tagged songs, with a song list and a playlist.
#
# Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) it says so and
# records the demo headless instead, for DEMO_SECONDS (40) seconds, with
# airwavebottler-cli.
#
# It builds in build-demo/, apart from the test builds, with every option
# given. The desktop program keeps its settings in build-demo/home/, made on
# the first run; later runs keep whatever was changed there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-demo"
options=(-DCMAKE_BUILD_TYPE=Release -DAWB_BUILD_TESTS=OFF -DAWB_BUILD_BENCH=OFF
  -DAWB_SANITIZE=OFF -DAWB_TSAN=OFF -DAWB_FUZZ=OFF -DAWB_WERROR=OFF)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): recording the demo station headless."
  bash "$root/scripts/install-deps.sh" recorder
  cmake -S "$root" -B "$build" -G Ninja "${options[@]}" -DAWB_BUILD_GUI=OFF > /dev/null
  cmake --build "$build" --target airwavebottler-cli
  "$build/bin/airwavebottler-cli" demo --for "${DEMO_SECONDS:-40}"
  echo
  echo "Recorded into $(pwd)/recordings:"
  ls -l recordings
  exit 0
fi

bash "$root/scripts/install-deps.sh" desktop
cmake -S "$root" -B "$build" -G Ninja "${options[@]}" -DAWB_BUILD_GUI=ON > /dev/null
cmake --build "$build" --target airwavebottler

# The program folder: the built languages, and on the first run a settings
# file that records as the headless demo does (without one the program would
# start with its first-start questions).
home="$build/home"
mkdir -p "$home"
cp -rn "$build/bin/System" "$build/bin/Changelog.txt" "$home/"
if [ ! -e "$home/System/settings.ini" ]; then
  mkdir -p recordings
  printf '%s\r\n' "[Main Settings]" "Language=English" "Split Files=1" "ID3Tag=1" "Create Songlist=1" \
    "Songlist Type=1" "Create Playlist=1" "PLS=1" "Browser Refresh=0" \
    "[File Settings]" "Destination Folder=$(pwd)/recordings" "[ShoutCast]" "Address List=" \
    > "$home/System/settings.ini"
fi
echo "Press \"Bottle It!\" to record the demo station into" \
  "$(sed -n 's/^Destination Folder=\(.*\)\r$/\1/p' "$home/System/settings.ini")."
exec "$build/bin/airwavebottler" --home "$home" --demo
