#!/bin/bash
# Records a local ICY station with airwavebottler-cli and has programs that
# this project did not write read what the recorder left behind:
#   mutagen (python3-mutagen)  every ID3v2.3 and ID3v1 field of the song files
#   ffprobe/ffmpeg (ffmpeg)    the tagged files still decode, with their tags
#   cueprint/cuebreakpoints (cuetools)  the CUE sheet's tracks and index times
#   mpv (mpv)                  the PLS and M3U playlists load and play
# The station is a small Python server on 127.0.0.1 that serves an MP3 made by
# ffmpeg, with a new title every two seconds.
#
# Usage: tags_readers_test.sh BIN_DIR   (exit 77: skipped)

set -u
bin=$(cd "${1:?usage: tags_readers_test.sh BIN_DIR}" && pwd)
cli="$bin/airwavebottler-cli"
if [ ! -x "$cli" ]; then
  echo "skipped: $cli is not built"
  exit 77
fi

# The Debian python3 has python3-mutagen; a python3 earlier on PATH may not.
python=""
for candidate in /usr/bin/python3 python3; do
  if command -v "$candidate" > /dev/null && "$candidate" -c "import mutagen" 2> /dev/null; then
    python=$(command -v "$candidate")
    break
  fi
done
missing=""
[ -n "$python" ] || missing+=" python3-mutagen"
for tool in ffmpeg:ffmpeg ffprobe:ffmpeg cueprint:cuetools cuebreakpoints:cuetools mpv:mpv; do
  command -v "${tool%%:*}" > /dev/null || missing+=" ${tool#*:}"
done
if [ -n "$missing" ]; then
  echo "skipped: missing packages:$missing"
  exit 77
fi

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# --- the station -------------------------------------------------------------

ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=60" -ac 2 -ar 44100 \
  -c:a libmp3lame -b:a 128k -id3v2_version 0 -write_xing 0 "$work/audio.mp3" ||
  { echo "FAIL: ffmpeg could not make the station's audio"; exit 1; }

cat > "$work/station.py" << 'EOF'
import socket, sys, threading, time

audio = open(sys.argv[1], "rb").read()  # 60 s, more than a connection is served
port_file = sys.argv[2]
METAINT = 16000  # one block a second at 128 kbit/s
TITLES = ["Sigur Rós - Hoppípolla", "Кино - Группа крови", "AC/DC: Thunder",
          "Tom & Jerry - <Live>", "Quiet Harbour - Rain", "Last Call - Goodbye"]
HEADERS = ("ICY 200 OK\r\nicy-name:Радио Тест & Co\r\nicy-genre:Rock & Roll\r\n"
           "content-type:audio/mpeg\r\nicy-metaint:%d\r\nicy-br:128\r\n"
           "icy-description:Readers test\r\n\r\n" % METAINT).encode("utf-8")

def metadata(block):
    text = ("StreamTitle='%s';StreamUrl='';" % TITLES[(block // 2) % len(TITLES)]).encode("utf-8")
    text += b"\0" * (-len(text) % 16)
    return bytes([len(text) // 16]) + text

def serve(conn):
    try:
        conn.settimeout(5)
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = conn.recv(4096)
            if not chunk:
                return
            request += chunk
        conn.sendall(HEADERS)
        start = time.monotonic()
        for block in range(40):
            data = audio[block * METAINT:(block + 1) * METAINT]
            conn.sendall(data + metadata(block))
            delay = start + block + 1 - time.monotonic()
            if delay > 0:
                time.sleep(delay)
    except OSError:
        pass
    finally:
        conn.close()

listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
listener.settimeout(1)
with open(port_file, "w") as f:
    f.write(str(listener.getsockname()[1]))
deadline = time.monotonic() + 90  # the station stops by itself
while time.monotonic() < deadline:
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        continue
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
EOF

"$python" "$work/station.py" "$work/audio.mp3" "$work/port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "FAIL: the station did not start"; exit 1; }
station="127.0.0.1:$(cat "$work/port")/"

# --- three recordings at once ------------------------------------------------

# The folder icon is a setting without an option: give that run a program
# folder of its own whose settings file switches it on.
mkdir -p "$work/folder" "$work/split" "$work/cue" "$work/home"
cp -r "$bin/System" "$work/home/"
printf '[Main Settings]\r\nSet Folder Icon=1\r\n' > "$work/home/System/settings.ini"
"$cli" record "$station" --home "$work/home" --split --tags --new-folder --folder-from-stream \
  --songlist text --playlist pls --dest "$work/folder" --for 9 > "$work/folder.log" 2>&1 &
pid_folder=$!
"$cli" record "$station" --split --tags --songlist html --playlist m3u --dest "$work/split" \
  --for 9 > "$work/split.log" 2>&1 &
pid_split=$!
"$cli" record "$station" --cue --playlist m3u --dest "$work/cue" --for 9 > "$work/cue.log" 2>&1 &
pid_cue=$!
for run in folder split cue; do
  pid_var="pid_$run"
  if wait "${!pid_var}"; then pass "recording '$run' ended"; else fail "recording '$run' exited $? ($(tail -1 "$work/$run.log"))"; fi
done

# --- tags: mutagen, ffprobe, ffmpeg -------------------------------------------

cat > "$work/check_tags.py" << 'EOF'
"""Reads the tags of a split recording's song files with mutagen.

Arguments: the recording folder, the playlist (.pls or .m3u) that lists its
songs in order. Every song file but the last is tagged."""
import datetime, os, re, sys
from mutagen.id3 import ID3
from mutagen.id3._id3v1 import ParseID3v1

folder, playlist = sys.argv[1], sys.argv[2]
text = open(playlist, encoding="utf-8", newline="").read()
if playlist.endswith(".pls"):
    names = re.findall(r"^File\d+=(.*)\r$", text, re.M)
    titles = re.findall(r"^Title\d+=(.*)\r$", text, re.M)
else:
    titles = re.findall(r"^#EXTINF:\d+,(.*)\r$", text, re.M)
    names = [l for l in text.split("\r\n") if l and not l.startswith("#")]
assert len(names) == len(titles) >= 3, (names, titles)

problems = []
def expect(what, got, wanted):
    if got != wanted:
        problems.append("%s: %r, expected %r" % (what, got, wanted))

def latin1(value, size):
    return value.encode("latin-1", errors="replace")[:size].decode("latin-1")

years = {str(datetime.date.today().year), str(datetime.date.today().year - 1)}
station = "Радио Тест & Co"
for index, (name, title) in enumerate(zip(names[:-1], titles[:-1])):
    path = os.path.join(folder, name)
    base = name[:-len(" [Airwavebottler].mp3")]
    artist, _, song = base.partition(" - ")
    artist, song = artist.strip(), song.strip()
    tag = ID3(path, v2_version=3, translate=False, load_v1=False)
    expect(name + " version", tag.version, (2, 3, 0))
    frames = {key: str(frame) for key, frame in tag.items()}
    expect(name + " TIT2", frames.get("TIT2"), song)
    expect(name + " TPE1", frames.get("TPE1"), artist)
    expect(name + " TALB", frames.get("TALB"), station)
    expect(name + " TCON", frames.get("TCON"), "Rock & Roll")
    expect(name + " TRCK", frames.get("TRCK"), str(index + 2))  # the first file was track 1
    expect(name + " COMM", frames.get("COMM::eng"), "Ripped with Airwavebottler")
    expect(name + " WXXX", frames.get("WXXX:"), "https://airwavebottler.example.org/")
    if frames.get("TYER") not in years:
        problems.append("%s TYER: %r" % (name, frames.get("TYER")))
    data = open(path, "rb").read()
    size = tag.size  # header and frames
    if data[size:size + 3] == b"ID3":
        problems.append(name + ": a second ID3v2 tag follows the first")
    v1 = ParseID3v1(data[-128:])
    if v1 is None:
        problems.append(name + ": no ID3v1 tag at the end")
        continue
    v1 = {key: str(frame) for key, frame in v1.items()}
    expect(name + " v1 title", v1.get("TIT2"), latin1(song, 29))
    expect(name + " v1 artist", v1.get("TPE1"), latin1(artist, 29) or None)
    expect(name + " v1 album", v1.get("TALB"), latin1(station, 30))
    expect(name + " v1 comment", v1.get("COMM"), "Ripped with Airwavebottler")
    expect(name + " v1 genre", v1.get("TCON"), "17")
    if v1.get("TDRC") not in years:
        problems.append("%s v1 year: %r" % (name, v1.get("TDRC")))
    print("read", name, "->", frames.get("TPE1"), "/", frames.get("TIT2"))

# The last song has no later title to finish it: untagged.
last = open(os.path.join(folder, names[-1]), "rb").read()
if last[:3] == b"ID3" or last[-128:-125] == b"TAG":
    problems.append(names[-1] + ": the last song is tagged")
for problem in problems:
    print("PROBLEM", problem)
sys.exit(1 if problems else 0)
EOF

song_folder="$work/folder/Радио Тест _ Co"
for run in split folder; do
  case $run in
    split) dir="$work/split"; list=$(ls "$dir"/*.m3u 2> /dev/null | head -1) ;;
    folder) dir="$song_folder"; list=$(ls "$dir"/*.pls 2> /dev/null | head -1) ;;
  esac
  if [ -z "$list" ]; then fail "$run: no playlist in $dir"; continue; fi
  if "$python" "$work/check_tags.py" "$dir" "$list"; then pass "$run: mutagen reads every tag"; else fail "$run: tags"; fi
done

# Titles chosen for their letters reach the tags as sent.
for want in "Sigur Rós|Hoppípolla" "Кино|Группа крови" "AC_DC|Thunder"; do
  file=$(ls "$work/split/${want%%|*} - "*"[Airwavebottler].mp3" 2> /dev/null | head -1)
  if [ -z "$file" ]; then fail "no song file for ${want%%|*}"; continue; fi
  tags=$(ffprobe -v error -show_entries format=format_name:format_tags=artist,title -of default=nw=1 "$file")
  if grep -qx "format_name=mp3" <<< "$tags" && grep -qx "TAG:artist=${want%%|*}" <<< "$tags" &&
     grep -qx "TAG:title=${want#*|}" <<< "$tags"; then
    pass "ffprobe reads ${want%%|*} - ${want#*|}"
  else
    fail "ffprobe on $(basename "$file"): $tags"
  fi
done
undecoded=0
for file in "$work/split"/*.mp3; do
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")
  if ffmpeg -v error -i "$file" -f null - > "$work/decode.log" 2>&1 &&
     awk -v d="$duration" 'BEGIN { exit !(d > 0.1) }'; then
    :
  else
    fail "ffmpeg cannot decode $(basename "$file"): $(head -3 "$work/decode.log")"
    undecoded=$((undecoded + 1))
  fi
done
[ "$undecoded" -eq 0 ] && pass "ffmpeg decodes every song file"

# --- the folder's icon and info tip -------------------------------------------

if cmp -s "$song_folder/Icon.ico" "$work/home/System/Icon.ico" &&
   grep -q "^InfoTip=Радио Тест & Co - 128Kbps"$'\r'"$" "$song_folder/Desktop.ini" &&
   grep -qx "Icon=./Icon.ico" "$song_folder/.directory"; then
  pass "the recording folder has its icon and info tip"
else
  fail "folder icon files in $song_folder"
fi

# --- CUE sheet: cuetools -------------------------------------------------------

# cuetools knows the file types only in capitals ("MP3"); the sheet names the
# type by the file's extension, "mp3", which it reports and then reads on.
cuetools() {
  "$@" 2> "$work/cuetools.err"
  if grep -v -E "^bad character '[mp3]'$|^1: syntax error$|^[0-9]+: no file specified for track$" \
       "$work/cuetools.err" > "$work/cuetools.other"; then
    fail "cuetools: $(head -3 "$work/cuetools.other")"
  fi
}
seconds() { awk -F'[:.]' '{ print $1 * 60 + $2 }'; }

cue=$(ls "$work/cue"/*.cue 2> /dev/null | head -1)
m3u=$(ls "$work/cue"/*.m3u 2> /dev/null | head -1)
if [ -z "$cue" ] || [ -z "$m3u" ]; then
  fail "the single-file recording has no CUE sheet or playlist"
else
  songs=$(grep -c "^#EXTINF:" "$m3u")
  tracks=$(cuetools cueprint -d "%N" "$cue")
  if [ "$tracks" = "$songs" ] && [ "$songs" -ge 3 ]; then
    pass "cueprint finds $tracks tracks"
  else
    fail "cueprint finds '$tracks' tracks, the recording has $songs songs"
  fi
  # Track performer and title as cueprint reads them, against the titles.
  cuetools cueprint -t $'%p - %t\n' "$cue" > "$work/cue-titles"
  sed -n 's/^#EXTINF:[0-9]*,//p' "$m3u" | tr -d '\r' > "$work/m3u-titles"
  if diff -q "$work/cue-titles" "$work/m3u-titles" > /dev/null; then
    pass "cueprint reads every track's performer and title"
  else
    fail "cueprint titles: $(diff "$work/cue-titles" "$work/m3u-titles" | head -5)"
  fi
  # Index times: track 1 at 0, the others where their titles came, two
  # seconds apart (give or take one).
  grep "INDEX 01" "$cue" | tail -n +2 | sed 's/.*INDEX 01 //' | tr -d '\r' | seconds > "$work/indexes"
  cuetools cuebreakpoints "$cue" | seconds > "$work/breakpoints"
  first=$(grep -m1 "INDEX 01" "$cue" | tr -d '\r')
  if [ "$first" = "    INDEX 01 00:00:00" ] && diff -q "$work/indexes" "$work/breakpoints" > /dev/null &&
     [ "$(wc -l < "$work/breakpoints")" -eq $((songs - 1)) ] &&
     awk 'NR > 1 { d = $1 - last; if (d < 1 || d > 3) bad = 1 } { last = $1 } END { exit bad }' "$work/breakpoints"; then
    pass "cuebreakpoints at seconds $(tr '\n' ' ' < "$work/breakpoints")"
  else
    fail "index times: sheet $(tr '\n' ' ' < "$work/indexes")/ cuebreakpoints $(tr '\n' ' ' < "$work/breakpoints")"
  fi
  audio=$(ls "$work/cue"/*.mp3 | head -1)
  if [ "$(head -1 "$cue")" = "FILE \"$(basename "$audio")\" mp3"$'\r' ] && ffmpeg -v error -i "$audio" -f null - 2> /dev/null; then
    pass "the CUE sheet names the recorded file, which decodes"
  else
    fail "FILE line or audio of $cue"
  fi
fi

# --- playlists: mpv ----------------------------------------------------------

play() {
  (cd "$(dirname "$1")" && timeout 60 mpv --no-config --ao=null --vo=null --length=0.05 \
    --term-playing-msg='PLAYING ${playlist-pos-1}/${playlist-count} ${file-format} ${path}' \
    "$(basename "$1")" 2>&1 | grep -a "^PLAYING")
}
for list in "$song_folder"/*.pls "$work/split"/*.m3u; do
  [ -f "$list" ] || { fail "no playlist $list"; continue; }
  entries=$(grep -c -E "^File[0-9]+=|^#EXTINF:" "$list")
  played=$(play "$list")
  count=$(grep -c " mp3 " <<< "$played")
  if [ "$count" -eq "$entries" ] && grep -q "^PLAYING $entries/$entries mp3 " <<< "$played"; then
    pass "mpv plays all $entries entries of $(basename "$list")"
  else
    fail "mpv on $(basename "$list") ($entries entries): $played"
  fi
done

# --- the demo recording --------------------------------------------------------

mkdir -p "$work/demo"
if (cd "$work/demo" && "$cli" demo --for 14 > "$work/demo.log" 2>&1); then
  demo="$work/demo/recordings"
  tagged=$(for f in "$demo"/*"[Airwavebottler].mp3"; do
    "$python" -c "import sys; from mutagen.id3 import ID3; t = ID3(sys.argv[1]); print(t['TPE1'], '-', t['TIT2'])" "$f" 2> /dev/null
  done)
  if ls "$demo"/*.mp3.html > /dev/null 2>&1 && ls "$demo"/*.mp3.pls > /dev/null 2>&1 && [ -n "$tagged" ]; then
    pass "demo: song list, playlist and tagged songs ($(head -1 <<< "$tagged"))"
  else
    fail "demo left: $(ls "$demo" | tr '\n' ' ')"
  fi
else
  fail "demo exited $? ($(tail -1 "$work/demo.log"))"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
