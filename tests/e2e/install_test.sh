#!/usr/bin/env bash
# The installed layout: `cmake --install` of the build into a fresh prefix
# puts the programs in bin/, the read-only files under share/airwavebottler/
# and, with the desktop program, its browser module under lib/airwavebottler/,
# its menu entry and its icons in the XDG places. The installed recorder,
# started without --home by a user whose home is empty, must make its
# per-user folder from the installed files and find its languages there,
# writing nothing into the prefix.
#
# Usage: install_test.sh BIN_DIR   (exit 0 pass, 1 fail)

set -u
BIN=$(cd "${1:?usage: install_test.sh BIN_DIR}" && pwd)
BUILD=$(dirname "$BIN")
HERE=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ -f "$BUILD/cmake_install.cmake" ] || fail "$BUILD is not a build folder"
WORK=$(mktemp -d /tmp/awb-install.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
PREFIX="$WORK/prefix"

cmake --install "$BUILD" --prefix "$PREFIX" > "$WORK/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$WORK/install.log")"
echo "--- installed"
(cd "$PREFIX" && find . -type f | LC_ALL=C sort)

SHARE="$PREFIX/share/airwavebottler"
for file in bin/airwavebottler-cli share/airwavebottler/Changelog.txt share/airwavebottler/System/License.txt \
  share/airwavebottler/System/Icon.png share/airwavebottler/System/Icon.ico; do
  [ -s "$PREFIX/$file" ] || fail "$file is not installed"
done
# The languages are the shipped ones, byte for byte; no settings file ships.
diff -r "$HERE/../../data/System/Languages" "$SHARE/System/Languages" ||
  fail "the installed languages differ from data/System/Languages"
[ -z "$(find "$PREFIX" -name 'settings.ini*')" ] || fail "a settings file was installed"
[ ! -e "$PREFIX/bin/System" ] || fail "System/ was installed beside the programs"

# PNG: the size is in the IHDR chunk, bytes 16 to 23.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'; }

# The build's own setting, not a program left in bin/ by an earlier configure.
if grep -qx 'AWB_BUILD_GUI:BOOL=ON' "$BUILD/CMakeCache.txt"; then
  [ -x "$PREFIX/bin/airwavebottler" ] || fail "the desktop program is not installed"
  module=$(find "$PREFIX" -path '*/airwavebottler/airwavebottler-browser.so')
  [ -n "$module" ] || fail "the browser module is not installed"
  case "$module" in
    "$PREFIX"/lib*/airwavebottler/airwavebottler-browser.so) ;;
    *) fail "the browser module is at ${module#"$PREFIX"/}, not under lib/airwavebottler/" ;;
  esac
  entry="$PREFIX/share/applications/airwavebottler.desktop"
  [ -s "$entry" ] || fail "no desktop entry"
  grep -qx 'Exec=airwavebottler' "$entry" || fail "the desktop entry does not start airwavebottler"
  grep -qx 'Icon=airwavebottler' "$entry" || fail "the desktop entry does not name the icon"
  if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$entry" || fail "the desktop entry is not valid"
  fi
  svg="$PREFIX/share/icons/hicolor/scalable/apps/airwavebottler.svg"
  png="$PREFIX/share/icons/hicolor/256x256/apps/airwavebottler.png"
  grep -q '<svg' "$svg" 2> /dev/null || fail "no scalable icon"
  [ "$(png_size "$png")" = 256x256 ] || fail "the 256x256 icon is $(png_size "$png")"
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
