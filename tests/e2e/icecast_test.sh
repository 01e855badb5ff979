#!/usr/bin/env bash
# End to end against a real Icecast server: ffmpeg sends a 128 kbit/s MP3
# mount, the titles change through Icecast's admin interface while
# airwavebottler-cli records the mount split into songs; then every title
# must have its own file and every file must decode.
#
# Usage: icecast_test.sh BIN_DIR   (exit 0 pass, 1 fail, 77 skipped)

set -u
BIN=${1:?usage: icecast_test.sh BIN_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/icecast_lib.sh
source "$HERE/icecast_lib.sh"

CLI="$BIN/airwavebottler-cli"
RECORD_SECONDS=22
SECONDS_PER_TITLE=4
MOUNT=/live.mp3
BLOCK=16000 # Icecast's icy-metaint

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

icecast_require
[ -x "$CLI" ] || fail "$CLI is missing"

WORK=$(mktemp -d /tmp/awb-e2e.XXXXXX)
CLI_PID=""
# The whole test is bounded: the watchdog ends it after three minutes.
(
  trap 'kill "$nap" 2>/dev/null; exit 0' TERM
  sleep 180 &
  nap=$!
  wait "$nap" && echo "FAIL: time limit" >&2 && kill -TERM $$
) 2>/dev/null &
WATCHDOG=$!
cleanup() {
  [ -n "$CLI_PID" ] && kill -9 "$CLI_PID" 2>/dev/null
  kill "$WATCHDOG" 2>/dev/null
  icecast_stop
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' TERM INT

# Sent on the wire as Icecast sends MP3 titles, in Latin-1; the recorder
# turns them into UTF-8. The colon becomes " - ", the slash "_".
TITLES=(
  "Nordic Tone Collective - First Light"
  "Björk Tribute - Café Olé"
  "AC/DC Tribute: Thunder"
  "Last Song - Goodbye"
)
EXPECTED_FILES=(
  "Nordic Tone Collective - First Light [Airwavebottler].mp3"
  "Björk Tribute - Café Olé [Airwavebottler].mp3"
  "AC_DC Tribute -  Thunder [Airwavebottler].mp3"
  "Last Song - Goodbye [Airwavebottler].mp3"
)
EXPECTED_LINES=(
  "Nordic Tone Collective - First Light"
  "Björk Tribute - Café Olé"
  "AC/DC Tribute -  Thunder"
  "Last Song - Goodbye"
)

icecast_start || fail "icecast2 did not start"
icecast_start_source "$MOUNT" || fail "the ffmpeg source did not start"
icecast_set_title "$MOUNT" "${TITLES[0]}" || fail "the admin interface refused the title"

mkdir "$WORK/rec"
"$CLI" record "127.0.0.1:$ICECAST_PORT$MOUNT" --split --dest "$WORK/rec" --for "$RECORD_SECONDS" \
  >"$WORK/cli.out" 2>"$WORK/cli.err" &
CLI_PID=$!

# The clock for the title changes starts when the recorder has the first title.
icecast_wait_for 100 grep -qxF "${EXPECTED_LINES[0]}" "$WORK/cli.out" ||
  fail "the recorder never showed the first title; its output: $(cat "$WORK/cli.out" "$WORK/cli.err")"
for i in 1 2 3; do
  sleep "$SECONDS_PER_TITLE"
  icecast_set_title "$MOUNT" "${TITLES[$i]}" || fail "the admin interface refused title $i"
done

# --for ends the recording; give it a generous bound.
for _ in $(seq 1 $(((RECORD_SECONDS + 20) * 10))); do
  kill -0 "$CLI_PID" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$CLI_PID" 2>/dev/null; then fail "the recorder did not stop after --for $RECORD_SECONDS"; fi
wait "$CLI_PID"
STATUS=$?
CLI_PID=""
echo "--- airwavebottler-cli output (exit $STATUS)"
cat "$WORK/cli.out" "$WORK/cli.err"
echo "---"
[ "$STATUS" = 0 ] || fail "exit status $STATUS after --for"

for line in "${EXPECTED_LINES[@]}"; do
  grep -qxF "$line" "$WORK/cli.out" || fail "no console line \"$line\""
done

# Exactly one file per title: the file before the first title stayed empty
# (Icecast sends the current title in the first metadata block) and is gone.
ACTUAL=$(cd "$WORK/rec" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort)
WANTED=$(printf '%s\n' "${EXPECTED_FILES[@]}" | LC_ALL=C sort)
if [ "$ACTUAL" != "$WANTED" ]; then
  fail "recorded files differ:
--- found
$ACTUAL
--- expected
$WANTED"
fi

for name in "${EXPECTED_FILES[@]}"; do
  file="$WORK/rec/$name"
  size=$(stat -c %s "$file")
  # Untagged song files hold whole metadata intervals of audio.
  [ $((size % BLOCK)) = 0 ] || fail "\"$name\": $size bytes is not a whole number of $BLOCK-byte blocks"
  [ "$size" -ge $((2 * BLOCK)) ] || fail "\"$name\": only $size bytes"
  errors=$(icecast_decode_errors "$file")
  [ -z "$errors" ] || fail "\"$name\" does not decode cleanly: $errors"
  probe=$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels:format=duration \
    -of default=noprint_wrappers=1 "$file")
  echo "$name: $size bytes; $(tr "\n" " " <<<"$probe")"
  grep -qx "codec_name=mp3" <<<"$probe" || fail "\"$name\" is not MP3: $probe"
  grep -qx "sample_rate=44100" <<<"$probe" || fail "\"$name\": $probe"
  # 16000 bytes are one second at 128 kbit/s.
  duration=$(sed -n 's/^duration=//p' <<<"$probe")
  awk -v d="$duration" -v s="$size" 'BEGIN { e = s / 16000; exit !(d > e - 0.2 && d < e + 0.2) }' ||
    fail "\"$name\": duration $duration s for $size bytes"
done
echo "PASS"
