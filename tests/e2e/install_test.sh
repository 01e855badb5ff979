#!/usr/bin/env bash
# The installed layout: `cmake --install` of the build into a fresh prefix
# (not the one it was configured for) puts the programs in bin/, the
# read-only files under share/airwavebottler/, the manual pages, the systemd
# user service and each package's copyright and changelog in their places
# and, with the desktop program, its browser module under lib*/airwavebottler/,
# its menu entry, its AppStream file and its icons in the XDG places. Then:
#
# - every option that each program's --help prints is in its manual page; the
#   desktop program's --help and --version answer without a display, and a
#   start without one ends with status 1, pointing to the headless recorder;
# - the AppStream file is valid (appstreamcli) and names this version; the
#   systemd units pass systemd-analyze verify, with the installed recorder
#   and manual page (skipped, saying why, where systemd-analyze cannot run);
# - the installed recorder, started without --home by a user whose home is
#   empty, makes its per-user folder from the installed files and finds its
#   languages there, writing nothing into the prefix;
# - with the desktop program: `cpack -G DEB` makes the three packages, with
#   the dependencies between them and from dpkg-shlibdeps; lintian finds no
#   error in them; unpacked into a scratch folder, the desktop program of the
#   packages (made for /usr) loads its browser module from there when its
#   directory window is first shown (under Xvfb, driven over AT-SPI).
#
# Needs: appstream, systemd; with the desktop program dpkg-dev, lintian,
# desktop-file-utils, xvfb, xdotool, dbus, at-spi2-core, python3-pyatspi.
# Usage: install_test.sh BIN_DIR   (exit 0 pass, 1 fail)

set -u
BIN=$(cd "${1:?usage: install_test.sh BIN_DIR}" && pwd)
BUILD=$(dirname "$BIN")
HERE=$(cd "$(dirname "$0")" && pwd)
SOURCE=$(cd "$HERE/../.." && pwd)
PYTHON=/usr/bin/python3 # Debian's, which has python3-pyatspi
BUS_LAUNCHER=/usr/libexec/at-spi-bus-launcher

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
need() { # COMMAND PACKAGE
  command -v "$1" > /dev/null || fail "$1 is missing (install $2)"
}

[ -f "$BUILD/cmake_install.cmake" ] || fail "$BUILD is not a build folder"
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ -n "$VERSION" ] || fail "the build's CMakeCache.txt names no version"
WORK=$(mktemp -d /tmp/awb-install.XXXXXX)
# shellcheck source=xvfb_lib.sh
. "$HERE/xvfb_lib.sh"
PREFIX="$WORK/prefix"

# The build's own setting, not a program left in bin/ by an earlier configure.
DESKTOP=false
grep -qx 'AWB_BUILD_GUI:BOOL=ON' "$BUILD/CMakeCache.txt" && DESKTOP=true

cmake --install "$BUILD" --prefix "$PREFIX" > "$WORK/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$WORK/install.log")"
echo "--- installed"
(cd "$PREFIX" && find . -type f | LC_ALL=C sort)

SHARE="$PREFIX/share/airwavebottler"
UNIT="$PREFIX/lib/systemd/user/airwavebottler-record@.service"
EXAMPLES="$PREFIX/share/doc/airwavebottler-cli/examples"
for file in bin/airwavebottler-cli share/airwavebottler/Changelog.txt share/airwavebottler/System/License.txt \
  share/airwavebottler/System/Icon.png share/airwavebottler/System/Icon.ico share/man/man1/airwavebottler-cli.1.gz \
  lib/systemd/user/airwavebottler-record@.service share/doc/airwavebottler-cli/examples/airwavebottler-record@.timer \
  share/doc/airwavebottler-cli/examples/station.example; do
  [ -s "$PREFIX/$file" ] || fail "$file is not installed"
done
packages=(airwavebottler-cli)
$DESKTOP && packages+=(airwavebottler airwavebottler-directory)
for package in "${packages[@]}"; do
  docs="$PREFIX/share/doc/$package"
  grep -q '^License: Expat$' "$docs/copyright" 2> /dev/null || fail "$package has no copyright file"
  zcat "$docs/changelog.gz" 2> /dev/null | head -n1 | grep -qF "airwavebottler ($VERSION)" ||
    fail "$package's changelog does not begin with $VERSION"
done
# The languages are the shipped ones, byte for byte; no settings file ships.
diff -r "$SOURCE/data/System/Languages" "$SHARE/System/Languages" ||
  fail "the installed languages differ from data/System/Languages"
[ -z "$(find "$PREFIX" -name 'settings.ini*')" ] || fail "a settings file was installed"
[ ! -e "$PREFIX/bin/System" ] || fail "System/ was installed beside the programs"
# The files filled in at install time name the prefix installed to.
grep -qx "ExecStart=$PREFIX/bin/airwavebottler-cli record \${ADDRESS} \$OPTIONS" "$UNIT" ||
  fail "the service does not start $PREFIX/bin/airwavebottler-cli: $(grep ExecStart "$UNIT")"

# Every option of --help is in the manual page. The desktop program answers
# --help and --version without a display too; started without one, it says
# to use the headless recorder and exits with status 1 (no abort).
"$PREFIX/bin/airwavebottler-cli" --help > "$WORK/cli.help" 2>&1 || fail "airwavebottler-cli --help failed"
"$PYTHON" "$HERE/man_options.py" "$PREFIX/share/man/man1/airwavebottler-cli.1.gz" "$WORK/cli.help" || exit 1
if $DESKTOP; then
  headless() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$WORK" "$PREFIX/bin/airwavebottler" "$@"; }
  headless --help > "$WORK/desktop.help" 2>&1 || fail "airwavebottler --help without a display failed: $(cat "$WORK/desktop.help")"
  "$PYTHON" "$HERE/man_options.py" "$PREFIX/share/man/man1/airwavebottler.1.gz" "$WORK/desktop.help" || exit 1
  version=$(headless --version 2>&1) || fail "airwavebottler --version without a display failed: $version"
  [ "$version" = "airwavebottler $VERSION" ] || fail "airwavebottler --version printed \"$version\""
  headless > "$WORK/nodisplay.out" 2> "$WORK/nodisplay.err"
  status=$?
  [ $status -eq 1 ] || fail "airwavebottler without a display ended with status $status: $(cat "$WORK/nodisplay.err")"
  grep -q "use airwavebottler-cli" "$WORK/nodisplay.err" ||
    fail "airwavebottler without a display did not point to airwavebottler-cli: $(cat "$WORK/nodisplay.err")"
  echo "without a display: --help and --version answer, a start says: $(head -n1 "$WORK/nodisplay.err")"
fi

# The AppStream file, checked in every build (it is the desktop package's).
METAINFO="$SOURCE/data/desktop/org.example.airwavebottler.metainfo.xml"
need appstreamcli appstream
appstreamcli validate --no-net --pedantic "$METAINFO" > "$WORK/appstream.log" 2>&1 ||
  fail "the AppStream file is not valid: $(cat "$WORK/appstream.log")"
newest=$(grep -o '<release [^>]*>' "$METAINFO" | head -n1)
[[ "$newest" == *"version=\"$VERSION\""* ]] || fail "the AppStream file's newest release is $newest, not $VERSION"

# The systemd units, with the installed recorder and manual page: a unit
# that names a missing program or manual page, or holds a key systemd does
# not know, prints a complaint. A user manager needs a runtime folder of its
# own; where even a trivial unit cannot be verified, the check is skipped.
need systemd-analyze systemd
mkdir -m 700 "$WORK/runtime"
verify() {
  XDG_RUNTIME_DIR="$WORK/runtime" MANPATH="$PREFIX/share/man" systemd-analyze --user verify "$@" 2>&1
}
printf '[Service]\nExecStart=/bin/true\n' > "$WORK/probe.service"
probe=$(verify "$WORK/probe.service")
if [ -n "$probe" ]; then
  echo "SKIP: systemd-analyze cannot verify units here: $probe"
else
  cp "$EXAMPLES/airwavebottler-record@.timer" "$WORK/"
  complaints=$(verify "$UNIT" "$WORK/airwavebottler-record@.timer")
  [ -z "$complaints" ] || fail "systemd-analyze verify: $complaints"
  echo "systemd-analyze verify: the service and the example timer are clean"
fi

# PNG: the size is in the IHDR chunk, bytes 16 to 23.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'; }

if $DESKTOP; then
  [ -x "$PREFIX/bin/airwavebottler" ] || fail "the desktop program is not installed"
  [ -s "$PREFIX/share/man/man1/airwavebottler.1.gz" ] || fail "the desktop program's manual page is not installed"
  module=$(find "$PREFIX" -path '*/airwavebottler/airwavebottler-browser.so')
  [ -n "$module" ] || fail "the browser module is not installed"
  case "$module" in
    "$PREFIX"/lib*/airwavebottler/airwavebottler-browser.so) ;;
    *) fail "the browser module is at ${module#"$PREFIX"/}, not under lib/airwavebottler/" ;;
  esac
  cmp -s "$METAINFO" "$PREFIX/share/metainfo/org.example.airwavebottler.metainfo.xml" ||
    fail "the AppStream file is not installed under share/metainfo/"
  entry="$PREFIX/share/applications/airwavebottler.desktop"
  [ -s "$entry" ] || fail "no desktop entry"
  grep -qx 'Exec=airwavebottler %u' "$entry" || fail "the desktop entry does not start airwavebottler with an address"
  grep -qx 'Icon=airwavebottler' "$entry" || fail "the desktop entry does not name the icon"
  grep -qx 'MimeType=audio/x-scpls;audio/x-mpegurl;application/xspf+xml;' "$entry" ||
    fail "the desktop entry does not take the playlist types"
  grep -qE '^(Generic)?Name\[de\]=.' "$entry" || fail "the desktop entry has no German name"
  need desktop-file-validate desktop-file-utils
  desktop-file-validate "$entry" || fail "the desktop entry is not valid"
  svg="$PREFIX/share/icons/hicolor/scalable/apps/airwavebottler.svg"
  grep -q '<svg' "$svg" 2> /dev/null || fail "no scalable icon"
  for size in 16 22 24 32 48 64 128 256; do
    png="$PREFIX/share/icons/hicolor/${size}x$size/apps/airwavebottler.png"
    [ -f "$png" ] || fail "no ${size}x$size icon"
    [ "$(png_size "$png")" = "${size}x$size" ] || fail "the ${size}x$size icon is $(png_size "$png")"
  done
fi

# The first start of the installed recorder, for a user with an empty home.
mkdir -p "$WORK/home"
touch "$WORK/before"
HOME="$WORK/home" env -u XDG_DATA_HOME -u AIRWAVEBOTTLER_HOME "$PREFIX/bin/airwavebottler-cli" settings \
  > "$WORK/settings.out" 2>&1 || fail "airwavebottler-cli settings failed: $(cat "$WORK/settings.out")"
USER_FOLDER="$WORK/home/.local/share/airwavebottler"
first=$(head -n1 "$WORK/settings.out")
[ "$first" = "ProgramFolder = $USER_FOLDER" ] || fail "the program folder is \"$first\", expected $USER_FOLDER"
diff -r "$SHARE/System" "$USER_FOLDER/System" || fail "the per-user System/ is not a copy of the installed one"
cmp -s "$SHARE/Changelog.txt" "$USER_FOLDER/Changelog.txt" || fail "Changelog.txt was not copied"
HOME="$WORK/home" env -u XDG_DATA_HOME -u AIRWAVEBOTTLER_HOME "$PREFIX/bin/airwavebottler-cli" languages \
  > "$WORK/languages.out" 2>&1 || fail "airwavebottler-cli languages failed: $(cat "$WORK/languages.out")"
for language in English Deutsch; do
  grep -q "$language" "$WORK/languages.out" || fail "the installed recorder does not list $language: $(cat "$WORK/languages.out")"
done
changed=$(find "$PREFIX" -newer "$WORK/before")
[ -z "$changed" ] || fail "the recorder wrote into the prefix: $changed"
echo "ok: installed under $PREFIX; the per-user folder was made from share/airwavebottler"
$DESKTOP || exit 0

# The packages, from the same build.
for tool in cpack:cmake dpkg-shlibdeps:dpkg-dev lintian:lintian Xvfb:xvfb xdotool:xdotool dbus-run-session:dbus; do
  need "${tool%%:*}" "${tool#*:}"
done
[ -x "$BUS_LAUNCHER" ] || fail "the AT-SPI bus is missing (install at-spi2-core)"
"$PYTHON" -c "import pyatspi" 2> /dev/null || fail "pyatspi is missing (install python3-pyatspi)"
(cd "$WORK" && cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/packages") > "$WORK/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$WORK/cpack.log")"
deb() { echo "$WORK/packages/$1_${VERSION}_$(dpkg --print-architecture).deb"; }
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
for package in "${packages[@]}"; do
  [ -s "$(deb "$package")" ] || fail "cpack made no $package package: $(ls "$WORK/packages")"
  echo "--- $package: $(du -k "$(deb "$package")" | cut -f1) KB, installed $(field "$package" Installed-Size) KB"
  echo "Depends: $(field "$package" Depends)"
  dpkg-deb -c "$(deb "$package")" | awk '{ print $NF }' | grep -v '/$' > "$WORK/$package.files"
done
[[ "$(field airwavebottler Depends)" == *"airwavebottler-cli (= $VERSION)"* ]] ||
  fail "airwavebottler does not depend on airwavebottler-cli $VERSION"
[[ "$(field airwavebottler Recommends)" == *airwavebottler-directory* ]] ||
  fail "airwavebottler does not recommend airwavebottler-directory"
[[ "$(field airwavebottler-directory Depends)" == *"airwavebottler (= $VERSION)"* ]] ||
  fail "airwavebottler-directory does not depend on airwavebottler $VERSION"
# The libraries, as dpkg-shlibdeps found them: Qt for the desktop program,
# Qt WebEngine for the module alone, no Qt for the recorder.
[[ "$(field airwavebottler Depends)" == *libqt6widgets6* ]] || fail "airwavebottler does not depend on Qt Widgets"
[[ "$(field airwavebottler Depends)" != *webengine* ]] || fail "airwavebottler depends on Qt WebEngine"
[[ "$(field airwavebottler-directory Depends)" == *libqt6webenginewidgets6* ]] ||
  fail "airwavebottler-directory does not depend on Qt WebEngine"
[[ "$(field airwavebottler-cli Depends)" == *libssl3* ]] || fail "airwavebottler-cli does not depend on OpenSSL"
[[ "$(field airwavebottler-cli Depends)" != *qt* ]] || fail "airwavebottler-cli depends on Qt"
# Each file in the package of its program.
for entry in airwavebottler-cli:./usr/bin/airwavebottler-cli airwavebottler-cli:./usr/share/airwavebottler/System/License.txt \
  airwavebottler-cli:./usr/lib/systemd/user/airwavebottler-record@.service airwavebottler:./usr/bin/airwavebottler \
  airwavebottler:./usr/share/metainfo/org.example.airwavebottler.metainfo.xml \
  airwavebottler-directory:./usr/lib/airwavebottler/airwavebottler-browser.so; do
  grep -qxF "${entry#*:}" "$WORK/${entry%%:*}.files" || fail "${entry#*:} is not in ${entry%%:*}"
done
[ "$(sort "$WORK"/*.files | uniq -d)" = "" ] || fail "two packages hold the same file: $(sort "$WORK"/*.files | uniq -d)"
[ "$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$BUILD/CMakeCache.txt")" != /usr ] ||
  echo "(the build is configured for /usr: the packages are not made for another prefix than its own)"

lintian_files=()
for package in "${packages[@]}"; do lintian_files+=("$(deb "$package")"); done
lintian --fail-on error "${lintian_files[@]}" 2> /dev/null || fail "lintian found errors in the packages"
echo "lintian: no errors"

# The packages unpacked into a scratch folder: the desktop program opens its
# directory window with the module from there.
ROOT="$WORK/root"
for package in "${packages[@]}"; do dpkg-deb -x "$(deb "$package")" "$ROOT"; done
MODULE=$(find "$ROOT" -name airwavebottler-browser.so)
# A program folder with a settings file, so that no first-start question comes.
mkdir -p "$WORK/desktop-home" "$WORK/user"
cp -r "$ROOT/usr/share/airwavebottler/." "$WORK/desktop-home/"
printf '%s\r\n' "[Main Settings]" "Language=English" "Browser Refresh=0" > "$WORK/desktop-home/System/settings.ini"
start_xvfb
cat > "$WORK/session.sh" << EOF
set -u
export HOME="$WORK/user" XDG_RUNTIME_DIR="$WORK/runtime"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
export QTWEBENGINE_CHROMIUM_FLAGS="--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"
"$BUS_LAUNCHER" --launch-immediately > "$WORK/bus.log" 2>&1 &
BUS=\$!
"$ROOT/usr/bin/airwavebottler" --home "$WORK/desktop-home" > "$WORK/program.log" 2>&1 &
APP=\$!
PYTHONPATH="$HERE" timeout 120 "$PYTHON" "$HERE/install_driver.py" \$APP "$MODULE"
DRIVER=\$?
kill \$APP
wait \$APP
kill \$BUS 2> /dev/null
exit \$DRIVER
EOF
timeout 180 dbus-run-session -- bash "$WORK/session.sh" 2> >(grep -v "Failed to set fd limit" >&2) ||
  fail "the unpacked desktop program did not load its browser module: $(cat "$WORK/program.log")"
echo "ok: three packages, no lintian error; unpacked under $ROOT, the desktop program found its module"
