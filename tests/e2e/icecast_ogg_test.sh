#!/usr/bin/env bash
# End to end against a real Icecast server with ezstream as its source: it
# streams Ogg Vorbis and Opus songs as they are, one after the other, so that
# each song reaches the listener as a new chain with its own comment header.
# airwavebottler-cli records both mounts split into tagged songs, and the
# Vorbis mount once more into one file with a CUE sheet. Then every song must
# have its own file named after the titles sent, every file must decode
# (ffmpeg, ogginfo), its tags must read back (mutagen), the song list and the
# playlist must give the songs' lengths, and the CUE sheet's indexes must
# stand where the chains begin.
#
# Usage: icecast_ogg_test.sh BIN_DIR   (exit 0 pass, 1 fail, 77 skipped)

set -u
BIN=${1:?usage: icecast_ogg_test.sh BIN_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/icecast_lib.sh
source "$HERE/icecast_lib.sh"

CLI="$BIN/airwavebottler-cli"
SONG_SECONDS=3
STATION="Ogg Test Radio"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

icecast_require
icecast_require_ezstream
command -v ogginfo >/dev/null 2>&1 || { echo "SKIP: ogginfo (vorbis-tools) is not installed" >&2; exit 77; }
# The Debian python3 has python3-mutagen; a python3 earlier on PATH may not.
PYTHON=""
for candidate in /usr/bin/python3 python3; do
  if command -v "$candidate" >/dev/null && "$candidate" -c "import mutagen" 2>/dev/null; then
    PYTHON=$(command -v "$candidate")
    break
  fi
done
[ -n "$PYTHON" ] || { echo "SKIP: python3-mutagen is not installed" >&2; exit 77; }
[ -x "$CLI" ] || fail "$CLI is missing"

WORK=$(mktemp -d /tmp/awb-e2e-ogg.XXXXXX)
CLI_PIDS=()
# The whole test is bounded: the watchdog ends it after two minutes.
(
  trap 'kill "$nap" 2>/dev/null; exit 0' TERM
  sleep 120 &
  nap=$!
  wait "$nap" && echo "FAIL: time limit" >&2 && kill -TERM $$
) 2>/dev/null &
WATCHDOG=$!
cleanup() {
  local pid
  for pid in "${CLI_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null; done
  kill "$WATCHDOG" 2>/dev/null
  icecast_stop
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' TERM INT

# A fourth song ends each stream: when the source ends, the server drops its
# listeners wherever they are, so it may come cut short or not at all. The
# three before it must come whole.
ARTISTS=("Björk Tribute" "AC/DC Tribute" "Last Song" "Tail")
TITLES=("Café Olé" "Thunder" "Goodbye" "End")
# Artist " - " title, the slash made "_".
NAMES=("Björk Tribute - Café Olé" "AC_DC Tribute - Thunder" "Last Song - Goodbye" "Tail - End")

# Three songs a codec, each a tone of its own; ffmpeg's libvorbis and libopus
# write the titles into the comment headers.
mkdir "$WORK/songs"
for codec in vorbis opus; do
  for i in 0 1 2 3; do
    ext=ogg
    [ $codec = opus ] && ext=opus
    ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=$((330 + 110 * i)):sample_rate=48000:duration=$SONG_SECONDS" \
      -ac 2 -c:a "lib$codec" -b:a 64k -metadata "artist=${ARTISTS[$i]}" -metadata "title=${TITLES[$i]}" \
      "$WORK/songs/$i.$ext" || fail "ffmpeg could not make song $i in $codec"
  done
done

icecast_start || fail "icecast2 did not start"
# record NAME ADDRESS OPTION...: airwavebottler-cli into $WORK/NAME, in the background.
record() {
  local name=$1 address=$2
  shift 2
  mkdir "$WORK/$name"
  "$CLI" record "$address" --dest "$WORK/$name" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  CLI_PIDS+=("$!")
}
icecast_start_ezstream /vorbis.ogg "$STATION" "$WORK"/songs/{0,1,2,3}.ogg || fail "ezstream did not start (Vorbis)"
record vorbis "127.0.0.1:$ICECAST_PORT/vorbis.ogg" --split --tags --songlist text --playlist m3u
record cue "127.0.0.1:$ICECAST_PORT/vorbis.ogg" --cue
icecast_start_ezstream /opus.ogg "$STATION" "$WORK"/songs/{0,1,2,3}.opus || fail "ezstream did not start (Opus)"
record opus "127.0.0.1:$ICECAST_PORT/opus.ogg" --split --tags --songlist text --playlist m3u

# Each source sends its songs once; then the server ends the recordings.
for pid in "${CLI_PIDS[@]}"; do
  for _ in $(seq 1 $(((4 * SONG_SECONDS + 30) * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "a recorder did not end when its source did"
done
CLI_PIDS=()
for name in vorbis opus cue; do
  echo "--- airwavebottler-cli, $name"
  cat "$WORK/$name.out" "$WORK/$name.err"
done
echo "---"

check_songs() {
  local codec=$1 ext=$2 dir="$WORK/$1" i file probe duration first list playlist
  for i in 0 1 2; do
    grep -qxF "${ARTISTS[$i]} - ${TITLES[$i]}" "$WORK/$codec.out" ||
      fail "$codec: no console line \"${ARTISTS[$i]} - ${TITLES[$i]}\""
  done
  first=$(cd "$dir" && ls -- *" - $STATION.$ext.txt" 2>/dev/null) || fail "$codec: no song list named after the first file"
  first=${first%.txt}
  local actual wanted
  actual=$(cd "$dir" && find . -mindepth 1 -printf '%P\n' | grep -vxF "${NAMES[3]} [Airwavebottler].$ext" | LC_ALL=C sort)
  wanted=$(printf '%s\n' "${NAMES[0]} [Airwavebottler].$ext" "${NAMES[1]} [Airwavebottler].$ext" \
    "${NAMES[2]} [Airwavebottler].$ext" "$first.txt" "$first.m3u" | LC_ALL=C sort)
  [ "$actual" = "$wanted" ] || fail "$codec: recorded files differ:
--- found
$actual
--- expected
$wanted"

  for i in 0 1 2; do
    file="$dir/${NAMES[$i]} [Airwavebottler].$ext"
    errors=$(ffmpeg -nostdin -v error -i "$file" -f null - 2>&1)
    [ -z "$errors" ] || fail "\"$file\" does not decode cleanly: $errors"
    # ogginfo checks the pages, their numbers and CRCs, the headers and the end of the stream.
    info=$(ogginfo "$file" 2>&1) || fail "ogginfo finds \"$file\" broken: $info"
    if grep -qiE 'warning|error' <<<"$info"; then fail "ogginfo warns about \"$file\": $info"; fi
    probe=$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels:format=duration \
      -of default=noprint_wrappers=1 "$file")
    echo "${file##*/}: $(tr '\n' ' ' <<<"$probe")"
    grep -qx "codec_name=$codec" <<<"$probe" || fail "\"$file\" is not $codec: $probe"
    grep -qx "channels=2" <<<"$probe" || fail "\"$file\": $probe"
    duration=$(sed -n 's/^duration=//p' <<<"$probe")
    # The first song may lose its start to the moment the recorder joined.
    awk -v d="$duration" -v s="$SONG_SECONDS" -v i="$i" 'BEGIN { exit !(d <= s + 0.05 && d > (i == 0 ? 1 : s - 0.05)) }' ||
      fail "\"$file\": $duration s"
    "$PYTHON" - "$file" "$i" "${ARTISTS[$i]}" "${TITLES[$i]}" "$STATION" <<'PY' || fail "tags of \"$file\""
import sys
import mutagen
path, index, artist, title, station = sys.argv[1:]
tags = mutagen.File(path).tags
want = {"artist": artist, "title": title, "album": station, "comment": "Ripped with Airwavebottler",
        "tracknumber": str(int(index) + 1)}
got = {key: tags.get(key, [None])[0] for key in want}
if got != want:
    sys.exit("mutagen reads %r, wanted %r" % (got, want))
PY
  done

  # The lengths in the song list and the playlist are the files' own, to the second.
  list=$(tr -d '\r' <"$dir/$first.txt")
  playlist=$(tr -d '\r' <"$dir/$first.m3u")
  for i in 0 1 2; do
    file="$dir/${NAMES[$i]} [Airwavebottler].$ext"
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")
    seconds=$(awk -v d="$duration" 'BEGIN { printf "%d", d + 0.0005 }')
    grep -qxF "$((i + 1)).- ${ARTISTS[$i]} - ${TITLES[$i]}	$(printf '00:00:%02d' "$seconds")" <<<"$list" ||
      fail "$codec: song list line $((i + 1)) (file of $duration s):
$list"
    grep -qxF "#EXTINF:$seconds,${ARTISTS[$i]} - ${TITLES[$i]}" <<<"$playlist" ||
      fail "$codec: playlist entry $((i + 1)) (file of $duration s):
$playlist"
  done
}
check_songs vorbis ogg
check_songs opus opus

# One file with a CUE sheet: it decodes as the chained stream it is, and each
# track's index stands where ogginfo says a chain begins, to the frame.
file=$(cd "$WORK/cue" && ls -- *.ogg) || fail "no single file recorded"
# Into WAV: the null muxer would object to the time stamps that start again
# at each chain, as it does for any chained file.
errors=$(ffmpeg -nostdin -v error -i "$WORK/cue/$file" -f wav -y /dev/null 2>&1)
[ -z "$errors" ] || fail "\"$file\" does not decode cleanly: $errors"
sheet="$WORK/cue/${file%.ogg}.cue"
[ -f "$sheet" ] || fail "no CUE sheet beside \"$file\""
cat "$sheet"
indexes=$(grep -oE 'INDEX 01 [0-9:]+' "$sheet" | awk '{ print $3 }')
lengths=$(ogginfo "$WORK/cue/$file" | sed -n 's/.*Playback length: \([0-9]*\)m:\([0-9.]*\)s/\1 \2/p')
"$PYTHON" - "$indexes" "$lengths" <<'PY' || fail "CUE indexes $indexes against chains of $lengths"
import sys
indexes = [list(map(int, i.split(":"))) for i in sys.argv[1].split()]
lengths = [int(m) * 60 + float(s) for m, s in (line.split() for line in sys.argv[2].splitlines())]
assert len(indexes) == len(lengths) >= 3, (indexes, lengths)
start = 0.0
for (m, s, f), length in zip(indexes, lengths):
    at = m * 60 + s + f / 75
    assert abs(at - start) <= 1.5 / 75, (at, start)
    start += length
PY
echo "PASS"
