#!/bin/bash
# The headless recorder as a user drives it: usage errors, the settings and
# the options over them, the demo station (also with --cue), a stop by SIGINT
# and by SIGTERM, and recordings that fail, each with its reason once.
#
# Usage: cli_test.sh BIN_DIR   (exit 77: skipped)

set -u
# shellcheck source=cli_lib.sh
source "$(dirname "$0")/cli_lib.sh"
cli_start cli_test.sh "${1:-}"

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
  --playlist --winamp --reconnect --ca-file --folder-icon --for --home; do
  grep -q -- "$option" "$work/out" || fail "--help does not document $option"
done
grep -q -- "demo --cue records one file with a CUE sheet" "$work/out" || fail "--help does not say what demo --cue does"
expect_status 2 "no command" "$cli"
expect_status 2 "unknown option" "$cli" record x --loud
expect_status 2 "record without an address" "$cli" record
expect_status 2 "bad --songlist" "$cli" record x --songlist xml
expect_status 2 "bad --for" "$cli" record x --for soon
expect_status 2 "missing save folder" "$cli" record 127.0.0.1:9/ --dest "$work/nowhere"
grep -q "nowhere" "$work/err" || fail "the missing save folder is not named"
expect_status 2 "unreadable --ca-file" "$cli" record https://127.0.0.1:9/ --ca-file "$work/no-such-ca.pem"
grep -q "no-such-ca.pem" "$work/err" || fail "the unreadable CA file is not named"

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
grep -q "Vorbereiten" "$work/out" && grep -qx "Verbindung abgelehnt." "$work/err" && pass "the chosen language speaks" ||
  fail "no German text in: $(cat "$work/out" "$work/err")"
# The rule that one-file recordings with a CUE sheet exclude splitting and
# its folder is applied once, by the loading: all three keys at 1 load with
# splitting off and the folder kept. Only the options' own choices change that.
cue_home="$work/cue-home"
mkdir -p "$cue_home/System"
cp -r "$bin/System/Languages" "$cue_home/System/"
printf '[Main Settings]\r\nSplit Files=1\r\nNew Folder=1\r\n[File Settings]\r\nCreate CUE Files=1\r\n' \
  > "$cue_home/System/settings.ini"
settings_are() {  # description, expected lines, options...
  local what=$1 expected=$2
  shift 2
  expect_status 0 "$what" "$cli" settings --home "$cue_home" "$@"
  local got
  got=$(grep -E '^(SplitFiles|NewFolder|CreateCUE) = ' "$work/out" | sort | tr '\n' ' ')
  [ "$got" = "$expected" ] || fail "$what: $got"
}
settings_are "split, new folder and CUE sheet in the file" "CreateCUE = true NewFolder = true SplitFiles = false "
settings_are "--split over a CUE sheet from the file" "CreateCUE = false NewFolder = true SplitFiles = true " --split
settings_are "--cue wins over --split" "CreateCUE = true NewFolder = true SplitFiles = false " --split --cue
expect_status 0 "--reconnect" "$cli" settings --home "$cue_home" --reconnect
grep -qx "Reconnect = true" "$work/out" || fail "--reconnect did not turn Reconnect on: $(grep Reconnect "$work/out")"
expect_status 0 "Reconnect is off by default" "$cli" settings --home "$cue_home"
grep -qx "Reconnect = false" "$work/out" || fail "Reconnect is not off by default: $(grep Reconnect "$work/out")"
expect_status 0 "languages" "$cli" languages
# In the order of the folder listing, which the file system decides.
[ "$(sort "$work/out")" = "$(printf 'Deutsch\nEnglish')" ] || fail "languages: $(cat "$work/out")"

# --- a recording that fails: nothing listens on the port -----------------------
# The reason is the last line of standard error, printed once; the status
# texts stay on standard output.
reason_is() {  # description, expected reason
  [ "$(tail -n 1 "$work/err")" = "$2" ] && [ "$(grep -cxF "$2" "$work/err" "$work/out" | awk -F: '{n += $NF} END {print n}')" -eq 1 ] &&
    pass "$1: \"$2\" once, on standard error" || fail "$1: out: $(cat "$work/out") err: $(cat "$work/err")"
}
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
expect_status 1 "unreachable server" "$cli" record "127.0.0.1:$port/" --dest "$work"
reason_is "a refused connection" "Connection refused."
# (The worker's texts may be superseded by the reason before they are shown;
# the start action's own is always there.)
grep -qx "Preparing..." "$work/out" || fail "the status texts are not on standard output: $(cat "$work/out")"
expect_status 1 "a port that cannot be" "$cli" record "127.0.0.1:70000/" --dest "$work"
reason_is "port 70000" "Invalid port number."
# Names that do not resolve and networks out of reach, in a network namespace
# with nothing in it: no lookup leaves the machine.
if unshare -rn true 2> /dev/null; then
  expect_status 1 "an unknown host" unshare -rn "$cli" record radio.example.org:8000/live --dest "$work"
  reason_is "an unknown host" "Host not found."
  expect_status 1 "a network out of reach" unshare -rn "$cli" record 10.1.2.3:8000/live --dest "$work"
  reason_is "a network out of reach" "Network is unreachable."
  expect_status 1 "resolve from an unknown host" unshare -rn "$cli" resolve radio.example.org/listen.pls
  reason_is "resolve from an unknown host" "Host not found."
else
  echo "skipped: unshare -rn is not permitted (unknown hosts, unreachable networks)"
fi

# --- the command line: --version, --opt=value, "--" ------------------------------
expect_status 0 "--version" "$cli" --version
[ "$(cat "$work/out")" = "airwavebottler-cli 0.7.1.9" ] || fail "--version: $(cat "$work/out")"
expect_status 0 "--home=DIR --cue" "$cli" settings --home="$home" --cue
grep -qx "CreateCUE = true" "$work/out" && grep -qx "Language = Deutsch" "$work/out" || fail "--home=DIR: $(cat "$work/out")"
expect_status 2 "a flag with a value" "$cli" settings --cue=1
expect_status 2 "--dest=DIR that is missing" "$cli" record 127.0.0.1:9/ --dest="$work/elsewhere"
grep -q "elsewhere" "$work/err" || fail "--dest=DIR: the folder is not named: $(cat "$work/err")"
expect_status 1 "an address after --" "$cli" resolve -- -radio.mp3
grep -q -- '"-radio.mp3" is no playlist address' "$work/err" || fail "the address after --: $(cat "$work/err")"
# A CA file that is a FIFO is refused at once, without waiting for a writer.
mkfifo "$work/ca.fifo"
SECONDS=0
expect_status 2 "a FIFO as --ca-file" timeout -k 2 10 "$cli" record https://127.0.0.1:9/ --ca-file "$work/ca.fifo"
[ "$SECONDS" -lt 5 ] || fail "a FIFO as --ca-file took ${SECONDS}s"
grep -q "is not a regular file" "$work/err" || fail "a FIFO as --ca-file: $(cat "$work/err")"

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
# The scheme in capitals, and XML's entities in a location.
printf '<?xml version="1.0"?>\n<playlist><trackList>\n<track><location>HTTP://a.example/x?b=1&amp;c=2</location></track>\n</trackList></playlist>\n' \
  > "$work/web/station.xspf"
expect_status 0 "resolve an XSPF" "$cli" resolve "HTTP://127.0.0.1:$web_port/station.xspf"
[ "$(cat "$work/out")" = "a.example/x?b=1&c=2" ] || fail "XSPF gave: $(cat "$work/out")"
# An IPv6 literal in brackets.
if python3 -c 'import socket; socket.socket(socket.AF_INET6).bind(("::1", 0))' 2> /dev/null; then
  v6_port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET6); s.bind(("::1",0)); print(s.getsockname()[1])')
  (cd "$work/web" && exec timeout 120 python3 -m http.server "$v6_port" --bind ::1 > /dev/null 2>&1) &
  pids+=($!)
  for _ in $(seq 1 50); do curl -s -g -o /dev/null "http://[::1]:$v6_port/" && break; sleep 0.1; done
  expect_status 0 "resolve from an IPv6 address" "$cli" resolve "[::1]:$v6_port/station.pls"
  [ "$(cat "$work/out")" = "$(printf 'radio.example:8000/one\n127.0.0.1:%s/two' "$port")" ] ||
    fail "PLS over IPv6 gave: $(cat "$work/out")"
else
  echo "skipped: no IPv6 loopback address"
fi
expect_status 1 "resolve a missing playlist" "$cli" resolve "127.0.0.1:$web_port/none.pls"
reason_is "resolve a missing playlist" "No stream address was found in the playlist."
expect_status 1 "resolve from a port where nothing listens" "$cli" resolve "127.0.0.1:$port/station.pls"
reason_is "resolve from a port where nothing listens" "Connection refused."
# The last address of the playlist is recorded; nothing listens there.
expect_status 1 "record through a playlist" "$cli" record "127.0.0.1:$web_port/station.pls" --dest "$work"
reason_is "record through a playlist" "Connection refused."
# A server that refuses the stream (404): its reason, once, as the last line.
expect_status 1 "a refused stream" "$cli" record "127.0.0.1:$web_port/missing" --dest "$work"
reason=$(tail -n 1 "$work/err")
[ -n "$reason" ] && reason_is "a refused stream" "$reason"
# A playlist that lists itself: followed ten times, then the chain ends with
# its reason (before, it was fetched thousands of times a second for good).
printf '[playlist]\r\nFile1=http://127.0.0.1:%s/self.pls\r\n' "$web_port" > "$work/web/self.pls"
SECONDS=0
expect_status 1 "a playlist that lists itself" timeout -k 2 30 "$cli" record "127.0.0.1:$web_port/self.pls" --dest "$work"
reason_is "a playlist that lists itself" "Too many playlists in a row."
[ "$SECONDS" -lt 30 ] || fail "a playlist that lists itself took ${SECONDS}s"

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

# --- the demo with --cue: one file and its CUE sheet -----------------------------
mkdir "$work/demo-cue"
(cd "$work/demo-cue" && "$cli" demo --cue --for 8 > "$work/demo-cue.out" 2>&1)
status=$?
[ "$status" -eq 0 ] && pass "demo --cue --for 8" || fail "demo --cue --for 8: exit $status"
audio=$(find "$work/demo-cue/recordings" -name '*.mp3' | wc -l)
cues=$(find "$work/demo-cue/recordings" -name '*.cue' | wc -l)
[ "$audio" -eq 1 ] && [ "$cues" -eq 1 ] && pass "demo --cue recorded one file with a CUE sheet" ||
  fail "demo --cue: $(ls "$work/demo-cue/recordings")"
[ "$(cat "$work/demo-cue/recordings"/*.cue 2> /dev/null | grep -c '^  TRACK ')" -ge 2 ] ||
  fail "demo --cue: the CUE sheet lacks tracks: $(cat "$work/demo-cue/recordings"/*.cue 2> /dev/null)"

# --- stops by signal: the recording is finished --------------------------------
# SIGTERM stops a recording with a CUE sheet, so that all three documents are
# seen; SIGHUP (the terminal closed) as SIGTERM does.
for signal in INT TERM HUP; do
  dir="$work/stop-$signal"
  mkdir -p "$dir"
  extra=()
  [ "$signal" = TERM ] && extra=(--cue)
  (cd "$dir" && exec "$cli" demo "${extra[@]}" > "$dir/out" 2>&1) &
  pid=$!
  pids+=("$pid")
  # Until the first title has come.
  for _ in $(seq 1 150); do
    grep -qs "Copper Skies" "$dir/out" && break
    sleep 0.1
  done
  sleep 1
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] && pass "SIG$signal stops with exit 0" || fail "SIG$signal: exit $status"
  [ "$(tail -n 1 "$dir/out")" = "Connection closed." ] || fail "SIG$signal: last line $(tail -n 1 "$dir/out")"
  grep -qx "Disconnected." "$dir/out" || fail "SIG$signal: the stop action's text is missing"
  ls "$dir/recordings"/*.mp3.pls > /dev/null 2>&1 && ls "$dir/recordings"/*.mp3.html > /dev/null 2>&1 &&
    pass "SIG$signal: the recording was finished" || fail "SIG$signal: no playlist or song list after the stop"
  if [ "$signal" = TERM ]; then
    [ "$(cat "$dir/recordings"/*.cue 2> /dev/null | grep -c '^  TRACK ')" -ge 1 ] && pass "SIGTERM: the CUE sheet was written" ||
      fail "SIGTERM: no CUE sheet with a track: $(ls "$dir/recordings")"
  fi
done

cli_finish cli
