#!/bin/bash
# The headless recorder as a user drives it: usage errors, the demo station,
# a stop by SIGINT and by SIGTERM, and a recording that fails.
#
# Usage: cli_test.sh BIN_DIR   (exit 77: skipped)

set -u
bin=${1:?usage: cli_test.sh BIN_DIR}
bin=$(cd "$bin" && pwd)
cli="$bin/airwavebottler-cli"
[ -x "$cli" ] || { echo "skipped: $cli is not built"; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
expect_status() {  # expected, description, command...
  local expected=$1 what=$2
  shift 2
  "$@" > "$work/out" 2> "$work/err"
  local got=$?
  if [ "$got" -eq "$expected" ]; then pass "$what (exit $got)"; else fail "$what: exit $got, expected $expected"; cat "$work/err"; fi
}

# --- usage ---------------------------------------------------------------------
expect_status 0 "--help" "$cli" --help
for option in --dest --split --new-folder --folder-from-stream --delete-incomplete --tags --cue --songlist \
  --playlist --winamp --folder-icon --for --home; do
  grep -q -- "$option" "$work/out" || fail "--help does not document $option"
done
expect_status 2 "no command" "$cli"
expect_status 2 "unknown option" "$cli" record x --loud
expect_status 2 "record without an address" "$cli" record
expect_status 2 "bad --songlist" "$cli" record x --songlist xml
expect_status 2 "bad --for" "$cli" record x --for soon
expect_status 2 "missing save folder" "$cli" record 127.0.0.1:9/ --dest "$work/nowhere"
grep -q "nowhere" "$work/err" || fail "the missing save folder is not named"

# --- the settings file is read, options override it, nothing is written --------
home="$work/home"
mkdir -p "$home/System"
cp -r "$bin/System/Languages" "$home/System/"
printf '[Main Settings]\r\nSplit Files=1\r\nID3Tag=1\r\nLanguage=Deutsch\r\n' > "$home/System/settings.ini"
before=$(md5sum < "$home/System/settings.ini")
expect_status 0 "settings from --home" "$cli" settings --home "$home"
grep -qx "SplitFiles = true" "$work/out" && grep -qx "WriteID3Tag = true" "$work/out" && grep -qx "Language = Deutsch" "$work/out" ||
  fail "the settings file was not read: $(cat "$work/out")"
AIRWAVEBOTTLER_HOME="$home" expect_status 0 "settings from AIRWAVEBOTTLER_HOME with --cue" "$cli" settings --cue
grep -qx "CreateCUE = true" "$work/out" && grep -qx "SplitFiles = false" "$work/out" || fail "--cue did not override: $(cat "$work/out")"
expect_status 1 "a German recording that fails" "$cli" record 127.0.0.1:9/ --home "$home" --dest "$work"
[ "$(md5sum < "$home/System/settings.ini")" = "$before" ] || fail "the settings file was written"
grep -q "Verbinde" "$work/out" && pass "the chosen language speaks" || fail "no German text in: $(cat "$work/out")"
expect_status 0 "languages" "$cli" languages
# In the order of the folder listing, which the file system decides.
[ "$(sort "$work/out")" = "$(printf 'Deutsch\nEnglish')" ] || fail "languages: $(cat "$work/out")"

# --- a recording that fails: nothing listens on the port -----------------------
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
expect_status 1 "unreachable server" "$cli" record "127.0.0.1:$port/" --dest "$work"
[ "$(tail -n 1 "$work/out")" = "Connection timed out." ] || fail "last line: $(tail -n 1 "$work/out")"

# --- playlists: resolve, and record the last address found ---------------------
mkdir "$work/web"
printf '[playlist]\r\nNumberOfEntries=2\r\nFile1=http://radio.example:8000/one\r\nFile2=http://127.0.0.1:%s/two\r\n' \
  "$port" > "$work/web/station.pls"
printf '#EXTM3U\n#EXTINF:-1,One\nhttp://a.example/x\nb.example:81/y' > "$work/web/station.m3u"
web_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
(cd "$work/web" && exec timeout 120 python3 -m http.server "$web_port" --bind 127.0.0.1 > /dev/null 2>&1) &
pids+=($!)
for _ in $(seq 1 50); do curl -s -o /dev/null "http://127.0.0.1:$web_port/" && break; sleep 0.1; done
expect_status 0 "resolve a PLS" "$cli" resolve "127.0.0.1:$web_port/station.pls"
[ "$(cat "$work/out")" = "$(printf 'radio.example:8000/one\n127.0.0.1:%s/two' "$port")" ] || fail "PLS gave: $(cat "$work/out")"
expect_status 0 "resolve an M3U without a last line end" "$cli" resolve "http://127.0.0.1:$web_port/station.m3u"
[ "$(cat "$work/out")" = "$(printf 'a.example/x\nb.example:81/y')" ] || fail "M3U gave: $(cat "$work/out")"
expect_status 1 "resolve a missing playlist" "$cli" resolve "127.0.0.1:$web_port/none.pls"
# The last address of the playlist is recorded; nothing listens there.
expect_status 1 "record through a playlist" "$cli" record "127.0.0.1:$web_port/station.pls" --dest "$work"
[ "$(tail -n 1 "$work/out")" = "Connection timed out." ] || fail "playlist record, last line: $(tail -n 1 "$work/out")"

# --- the demo, ended by its length ---------------------------------------------
mkdir "$work/demo"
(cd "$work/demo" && "$cli" demo --for 7 > "$work/demo.out" 2>&1)
status=$?
[ "$status" -eq 0 ] && pass "demo --for 7" || fail "demo --for 7: exit $status"
songs=$(find "$work/demo/recordings" -name '*[[]Airwavebottler[]].mp3' | wc -l)
[ "$songs" -ge 1 ] && pass "demo recorded $songs song files" || fail "no song files in $(ls "$work/demo/recordings")"
ls "$work/demo/recordings"/*.mp3.html > /dev/null 2>&1 || fail "no song list"
ls "$work/demo/recordings"/*.mp3.pls > /dev/null 2>&1 || fail "no playlist"
if command -v ffprobe > /dev/null; then
  # Songs are cut at metadata blocks, not at audio frames, so a file may end
  # in part of a frame; ffprobe must still find MPEG audio with a length.
  find "$work/demo/recordings" -name '*.mp3' -print0 | while IFS= read -r -d '' file; do
    info=$(ffprobe -v error -show_entries stream=codec_name:format=duration -of csv=p=0 "$file" 2>&1)
    case "$info" in
      mp3*[0-9]*) ;;
      *) echo "FAIL: $file: $info" >> "$work/decode" ;;
    esac
  done
  [ -f "$work/decode" ] && { cat "$work/decode"; failures=$((failures + 1)); } || pass "every demo file decodes"
fi

# --- stops by signal -----------------------------------------------------------
for signal in INT TERM; do
  dir="$work/stop-$signal"
  mkdir -p "$dir"
  (cd "$dir" && exec "$cli" demo > "$dir/out" 2>&1) &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 1 150); do
    compgen -G "$dir/recordings/*Airwavebottler].mp3" > /dev/null && break
    sleep 0.1
  done
  sleep 1
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] && pass "SIG$signal stops with exit 0" || fail "SIG$signal: exit $status"
  [ "$(tail -n 1 "$dir/out")" = "Connection closed." ] || fail "SIG$signal: last line $(tail -n 1 "$dir/out")"
  grep -qx "Disconnected." "$dir/out" || fail "SIG$signal: the stop action's text is missing"
  ls "$dir/recordings"/*.mp3.pls > /dev/null 2>&1 && pass "SIG$signal: the recording was finished" ||
    fail "SIG$signal: no playlist after the stop"
done

echo "cli: $failures failure(s)"
[ "$failures" -eq 0 ]
