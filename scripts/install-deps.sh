#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need,
# by what they are needed for:
#
#   install-deps.sh [STAGE...]   the test stages of test.sh (default: all of
#                                them): suite asan tsan fuzz gui gui-asan
#   install-deps.sh recorder     building and running the headless recorder
#   install-deps.sh desktop      building and running the desktop program
#   install-deps.sh package      building the Debian packages (package.sh)
#
# Safe to re-run: it only calls apt-get when a package is missing.
set -euo pipefail

# One function per need; each prints its packages.
packages_recorder() {
  echo cmake ninja-build g++ pkg-config libssl-dev libogg-dev nlohmann-json3-dev
}

# The suite: GoogleTest and Google Benchmark, and the peers and readers of
# the end-to-end tests (Icecast with ffmpeg or, for Ogg mounts, ezstream as
# its source, MPD, ffprobe, ogginfo, mutagen, cuetools, mpv), curl, GNU time
# for the benchmarks, and what the install test checks the installed files
# with (the AppStream file's validator, systemd-analyze).
packages_suite() {
  packages_recorder
  echo openssl libgtest-dev libgmock-dev libbenchmark-dev
  echo icecast2 ezstream mpd ffmpeg vorbis-tools curl python3 python3-mutagen cuetools mpv time
  echo appstream systemd
}
packages_asan() { packages_suite; }
packages_tsan() { packages_suite; }

packages_fuzz() {
  packages_recorder
  echo clang libfuzzer-14-dev libclang-rt-14-dev
}

# The desktop program: Qt 6 Widgets, SVG and Charts, Qt WebEngine for the
# directory window's browser module (qt6-base-dev brings the OpenGL headers
# that Qt's CMake files ask for), Mesa's software renderer for the browser
# where there is no GPU, a font, and xdg-open for the links and files the
# program hands to the desktop.
packages_desktop() {
  packages_recorder
  echo qt6-base-dev qt6-svg-dev qt6-charts-dev qt6-webengine-dev libgl1-mesa-dri fonts-dejavu-core xdg-utils
}

# The packages: dpkg-shlibdeps and dpkg-buildflags.
packages_package() {
  packages_desktop
  echo dpkg-dev
}

# The window tests and the desktop end-to-end tests: an X server (Xvfb) with
# a tray host (trayer), the pointer and keys (xdotool), screenshots
# (imagemagick's import), a session bus (dbus-run-session) with the AT-SPI
# registry and its Python client, ffmpeg to check what was recorded, and for
# the install test the packages' tools and checkers (lintian, the desktop
# entry's and the AppStream file's validators, systemd-analyze).
packages_gui() {
  packages_package
  echo libgtest-dev libgmock-dev
  echo xvfb trayer xdotool imagemagick dbus at-spi2-core python3-pyatspi ffmpeg
  echo lintian desktop-file-utils appstream systemd
}
packages_gui-asan() { packages_gui; }

needs=("$@")
[ ${#needs[@]} -gt 0 ] || needs=(suite asan tsan fuzz gui gui-asan)
packages=()
for need in "${needs[@]}"; do
  if ! declare -F "packages_$need" > /dev/null; then
    echo "install-deps.sh: unknown need \"$need\" (recorder, desktop, package, suite, asan, tsan, fuzz, gui, gui-asan)" >&2
    exit 2
  fi
  # shellcheck disable=SC2207
  packages+=($("packages_$need"))
done

missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
