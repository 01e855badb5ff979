#!/usr/bin/env bash
# End to end against MPD's httpd output: a private MPD plays a few tagged
# MP3s made by ffmpeg, its httpd output encodes them again with lame, and
# airwavebottler-cli records that stream. The recording must end by --for,
# be MP3 that decodes to its end, hold the tones (not silence), and the
# console must show the titles MPD announces from the tags.
#
# Usage: mpd_test.sh BIN_DIR   (exit 0 pass, 1 fail, 77 skipped; on CI a
# missing package fails instead)

set -u
BIN=$(cd "${1:?usage: mpd_test.sh BIN_DIR}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
CLI="$BIN/airwavebottler-cli"
RECORD_SECONDS=10
SONG_SECONDS=4
BITRATE=128 # kbit/s of the httpd output: 16000 bytes a second

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
skip() {
  if [ "${CI:-}" = true ]; then fail "$* (CI does not skip)"; fi
  echo "SKIP: $*" >&2
  exit 77
}

for tool in mpd:mpd ffmpeg:ffmpeg ffprobe:ffmpeg python3:python3; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || skip "${tool%%:*} is missing (install ${tool#*:})"
done
mpd --version | grep -qw httpd || skip "this mpd has no httpd output"
mpd --version | grep -qw lame || skip "this mpd has no lame encoder"
[ -x "$CLI" ] || fail "$CLI is missing"

WORK=$(mktemp -d /tmp/awb-mpd.XXXXXX)
MPD_PID=""
CLI_PID=""
# The whole test is bounded: the watchdog ends it after two minutes.
(
  trap 'kill "$nap" 2>/dev/null; exit 0' TERM
  sleep 120 &
  nap=$!
  wait "$nap" && echo "FAIL: time limit" >&2 && kill -TERM $$
) 2>/dev/null &
WATCHDOG=$!

# Stops a process by its id: SIGTERM, and SIGKILL if it is still there after
# 10 s (MPD takes a few seconds to close its outputs).
stop_process() {
  local pid=$1
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
cleanup() {
  [ -n "$CLI_PID" ] && kill -9 "$CLI_PID" 2>/dev/null
  [ -n "$MPD_PID" ] && stop_process "$MPD_PID"
  kill "$WATCHDOG" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' TERM INT

mpd_send() { python3 "$HERE/mpd_control.py" "$WORK/socket" "$@"; }

# Waits until a command succeeds, at most $1 tenths of a second.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq 1 "$tenths"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# A port on 127.0.0.1 that nothing listens on (checked, not reserved: MPD is
# started again on another port when it cannot bind this one).
free_port() {
  local port
  for _ in $(seq 1 200); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# --- the songs -----------------------------------------------------------------

ARTISTS=("Nordic Tone Collective" "Quiet Harbour" "Last Call")
TITLES=("First Light" "Rain" "Goodbye")
mkdir "$WORK/music" "$WORK/rec"
for i in 0 1 2; do
  ffmpeg -nostdin -hide_banner -loglevel error \
    -f lavfi -i "sine=frequency=$((330 + 110 * i)):sample_rate=44100:duration=$SONG_SECONDS" -ac 2 \
    -c:a libmp3lame -b:a 128k -metadata "artist=${ARTISTS[$i]}" -metadata "title=${TITLES[$i]}" \
    "$WORK/music/song$i.mp3" || fail "ffmpeg could not make song $i"
done

# --- MPD -----------------------------------------------------------------------

# Everything MPD keeps is in $WORK; its only output is the httpd stream, on
# 127.0.0.1, and its control socket is a file.
write_config() {
  cat >"$WORK/mpd.conf" <<EOF
music_directory "$WORK/music"
db_file "$WORK/db"
state_file "$WORK/state"
bind_to_address "$WORK/socket"
zeroconf_enabled "no"
auto_update "no"
audio_output {
  type "httpd"
  name "MPD Test Stream"
  encoder "lame"
  bind_to_address "127.0.0.1"
  port "$PORT"
  bitrate "$BITRATE"
  format "44100:16:2"
  max_clients "4"
}
EOF
}

songs_in_database() { mpd_send stats | grep -qx "songs: 3"; }
playing() { mpd_send status | grep -qx "state: play"; }

# Starts MPD on $PORT and has it play the songs over and over. MPD opens the
# httpd output, and so binds the port, only when it starts playing.
start_mpd() {
  write_config
  mpd --no-daemon --stderr "$WORK/mpd.conf" >"$WORK/mpd.log" 2>&1 &
  MPD_PID=$!
  wait_for 100 mpd_send status || return 1
  mpd_send update >/dev/null || return 1
  wait_for 100 songs_in_database || return 1
  mpd_send 'add "/"' "repeat 1" play >/dev/null || return 1
  wait_for 50 playing && wait_for 50 listening "$PORT"
}

started=""
for attempt in 1 2 3 4 5; do
  PORT=$(free_port) || fail "no free port"
  if start_mpd; then
    echo "mpd (pid $MPD_PID) streams on 127.0.0.1:$PORT (attempt $attempt)"
    started=1
    break
  fi
  echo "mpd did not come up on port $PORT:" >&2
  mpd_send status stats >&2
  cat "$WORK/mpd.log" >&2
  stop_process "$MPD_PID"
  MPD_PID=""
done
[ -n "$started" ] || fail "mpd did not start"

# --- the recording ---------------------------------------------------------------

"$CLI" record "127.0.0.1:$PORT/" --dest "$WORK/rec" --for "$RECORD_SECONDS" \
  >"$WORK/cli.out" 2>"$WORK/cli.err" &
CLI_PID=$!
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
echo "--- mpd log"
cat "$WORK/mpd.log"
echo "---"
[ "$STATUS" = 0 ] || fail "exit status $STATUS after --for"
if grep -q "unexpected input from client" "$WORK/mpd.log"; then
  fail "mpd found more than the request in what the recorder sent"
fi

# MPD sends ICY metadata when asked for it: the titles of its tags.
announced=0
for i in 0 1 2; do
  if grep -qxF "${ARTISTS[$i]} - ${TITLES[$i]}" "$WORK/cli.out"; then announced=$((announced + 1)); fi
done
# Songs of $SONG_SECONDS s in a $RECORD_SECONDS s recording: at least two titles.
[ "$announced" -ge 2 ] || fail "only $announced of the titles appeared on the console"

files=()
for file in "$WORK/rec"/*; do [ -f "$file" ] && files+=("$file"); done
[ ${#files[@]} = 1 ] || fail "expected one recorded file, found: $(ls -A "$WORK/rec")"
file=${files[0]}
size=$(stat -c %s "$file")
probe=$(ffprobe -v error -select_streams a:0 -count_frames \
  -show_entries stream=codec_name,sample_rate,channels,nb_read_frames -of default=noprint_wrappers=1 "$file")
echo "$(basename "$file"): $size bytes; $(tr '\n' ' ' <<<"$probe")"
grep -qx "codec_name=mp3" <<<"$probe" || fail "not MP3: $probe"
grep -qx "sample_rate=44100" <<<"$probe" || fail "not 44100 Hz: $probe"
grep -qx "channels=2" <<<"$probe" || fail "not stereo: $probe"
frames=$(sed -n 's/^nb_read_frames=//p' <<<"$probe")
# Every frame decodes but perhaps the last, which --for may cut short; 1152
# samples a frame. The recording lasts most of --for (connecting and
# buffering take a little of it).
awk -v f="$frames" -v s="$size" -v b="$BITRATE" -v r="$RECORD_SECONDS" 'BEGIN {
  decoded = f * 1152 / 44100; stored = s * 8 / (b * 1000)
  printf "decoded %.2f s of %.2f s stored\n", decoded, stored
  exit !(decoded > stored - 0.1 && decoded >= r / 2)
}' || fail "$frames frames decode from $size bytes"
volume=$(ffmpeg -nostdin -hide_banner -i "$file" -af volumedetect -f null - 2>&1 |
  sed -n 's/.*mean_volume: \(-*[0-9.]*\) dB.*/\1/p')
echo "mean volume $volume dB"
awk -v v="$volume" 'BEGIN { exit !(v != "" && v > -40) }' || fail "the recording is silent (mean volume $volume dB)"
echo "PASS"
