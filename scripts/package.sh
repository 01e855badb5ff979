#!/usr/bin/env bash
# Builds the three Debian packages into build-deb/packages/:
#   airwavebottler-cli        the headless recorder, the program's files, the systemd user service
#   airwavebottler            the desktop program (depends on airwavebottler-cli)
#   airwavebottler-directory  the station directory's browser (Qt WebEngine), recommended by airwavebottler
#
# A release build for /usr with Debian's compiler and linker flags (all of
# dpkg-buildflags' hardening), in build-deb/, apart from the test builds;
# CPack makes the packages (cmake/Package.cmake). Install them with
#   apt install ./build-deb/packages/*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-deb"
bash "$root/scripts/install-deps.sh" package

# CMake reads CXXFLAGS and LDFLAGS from the environment, but no CPPFLAGS;
# dpkg-buildflags maps the folder it is run in out of the debug paths.
cd "$root"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DAWB_BUILD_GUI=ON -DAWB_BUILD_TESTS=OFF -DAWB_BUILD_BENCH=OFF -DAWB_SANITIZE=OFF -DAWB_TSAN=OFF \
  -DAWB_FUZZ=OFF -DAWB_WERROR=OFF > /dev/null
cmake --build "$build"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB > cpack.log) || { cat "$build/cpack.log"; exit 1; }
ls -l "$build"/packages/*.deb
