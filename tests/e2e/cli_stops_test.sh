#!/bin/bash
# Stops that stop: the headless recorder against servers that would keep it
# busy for good.
#   - a playlist server that sends one byte per second: SIGINT, SIGTERM and
#     --for end the download at once, with exit 0 and no recording;
#   - a stream server that redirects to itself: --for ends the loop with
#     exit 0, SIGTERM ends it in a redirect's pause, and without either the
#     cap on redirects in a row ends it with exit 1 and its reason, once;
#   - a reader of standard output that goes away during the demo: the
#     recording is stopped and finished, with exit 0, and one that goes
#     before any audio came leaves no empty file;
#   - a stop whose song list does not fit under a file-size limit: exit 1,
#     and the last line says what was not written.
# Both servers are small Python programs on 127.0.0.1 that log each
# connection they accept.
#
# Usage: cli_stops_test.sh BIN_DIR   (exit 77: skipped)

set -u
# shellcheck source=cli_lib.sh
source "$(dirname "$0")/cli_lib.sh"
cli_start cli_stops_test.sh "${1:-}"

# server.py PORTFILE MODE LOG: "trickle" answers with a playlist one byte per
# second; "redirect" answers every request with a 302 to its own address;
# "tiny" sends a stream of three 100-byte blocks under a long title, then
# nothing until the client goes.
cat > "$work/server.py" << 'EOF'
import os, socket, sys, threading, time
portfile, mode, log = sys.argv[1:4]
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(16)
port = server.getsockname()[1]
lock = threading.Lock()

def note(text):
    with lock, open(log, "a") as f:
        f.write(text + "\n")

def serve(client):
    try:
        request = client.recv(4096).split(b"\r\n")[0].decode("latin-1")
        note("request " + request)
        if mode == "trickle":
            body = (b"HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n"
                    b"[playlist]\r\nNumberOfEntries=1\r\nFile1=http://127.0.0.1:%d/stream\r\n" % port)
            for byte in body:
                client.sendall(bytes([byte]))
                time.sleep(1)
        elif mode == "tiny":
            title = b"StreamTitle='A - " + b"x" * 300 + b"';"
            title += b"\0" * (-len(title) % 16)
            client.sendall(b"ICY 200 OK\r\nicy-name:Tiny\r\ncontent-type:audio/mpeg\r\nicy-metaint:100\r\n\r\n")
            for _ in range(3):
                client.sendall(b"\x55" * 100 + bytes([len(title) // 16]) + title)
            client.recv(1)
        else:
            client.sendall(b"HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:%d/loop\r\n\r\n" % port)
    except OSError:
        pass
    finally:
        client.close()

with open(portfile + ".tmp", "w") as f:
    f.write(str(port))
os.rename(portfile + ".tmp", portfile)
while True:
    connection, _ = server.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
EOF

serve() {  # MODE: sets port and log
  log="$work/$1.log"
  : > "$log"
  start_server "$work/server.py" "$1" "$log"
}
requests() { grep -c "^request" "$log"; }
# Waits until the server has taken at least $1 requests.
wait_for_requests() {
  for _ in $(seq 1 100); do [ "$(requests)" -ge "$1" ] && return 0; sleep 0.1; done
  return 1
}
files_in() { find "$1" -type f | wc -l; }

# Runs the recorder (output in $work/out) and checks its exit status and that
# it ended within the seconds given: a bound far beyond what it should take.
timed_run() {  # what, expected status, seconds, recorder arguments...
  local what=$1 expected=$2 limit=$3
  shift 3
  SECONDS=0
  timeout 300 "$cli" "$@" > "$work/out" 2>&1
  local status=$? took=$SECONDS
  [ "$status" -eq "$expected" ] && pass "$what: exit $status" || fail "$what: exit $status, expected $expected"
  [ "$took" -lt "$limit" ] && pass "$what: ended after ${took}s" || fail "$what: ended after ${took}s"
}

# Starts the recorder, sends the signal once the server has taken the number
# of new requests given, and checks that it ends at once with exit 0. Sets
# stopped_at to the requests taken by then.
signal_run() {  # what, signal, new requests, recorder arguments...
  local what=$1 signal=$2 wanted=$(($(requests) + $3))
  shift 3
  "$cli" "$@" > "$work/out" 2>&1 &
  local pid=$!
  pids+=("$pid")
  wait_for_requests "$wanted" || fail "$what: the server took $(requests) request(s), not $wanted"
  sleep 0.5
  SECONDS=0
  kill -s "$signal" "$pid"
  stopped_at=$(requests)
  wait "$pid"
  local status=$? took=$SECONDS
  [ "$status" -eq 0 ] && pass "$what: exit 0" || fail "$what: exit $status"
  [ "$took" -lt 10 ] && pass "$what: ended after ${took}s" || fail "$what: ended after ${took}s"
}

# --- a playlist that trickles in ------------------------------------------------
# The whole answer takes more than a minute; every stop below ends the
# download long before that, and no recording starts.
serve trickle
playlist="127.0.0.1:$port/station.pls"
mkdir "$work/for"
timed_run "--for 2 during a slow playlist" 0 20 record "$playlist" --for 2 --dest "$work/for"
[ ! -s "$work/out" ] || fail "--for: unexpected output: $(cat "$work/out")"
for signal in INT TERM; do
  signal_run "SIG$signal during a slow playlist" "$signal" 1 record "$playlist" --dest "$work/for"
  grep -q "Preparing" "$work/out" && fail "SIG$signal: a recording started: $(cat "$work/out")"
done
grep -q "/stream" "$log" && fail "a stream was requested after a stopped playlist download"
[ "$(files_in "$work/for")" -eq 0 ] || fail "files were written: $(ls "$work/for")"

# The main loop sleeps while it waits: a few seconds of waiting cost almost no CPU time.
TIMEFORMAT=%U+%S
cpu=$({ time timeout 60 "$cli" record "$playlist" --for 3 --dest "$work/for" > /dev/null 2>&1; } 2>&1)
busy=$(python3 -c "print(1 if $cpu > 1.0 else 0)")
[ "$busy" -eq 0 ] && pass "waiting for 3s cost ${cpu}s of CPU time" || fail "waiting for 3s cost ${cpu}s of CPU time"

# --- a stream server that redirects to itself -----------------------------------
serve redirect
loop="127.0.0.1:$port/loop"
mkdir "$work/loop"
timed_run "--for 5 in a redirect loop" 0 15 record "$loop" --for 5 --dest "$work/loop"
[ "$(requests)" -ge 2 ] && pass "the redirect was followed ($(requests) requests)" ||
  fail "the redirect was not followed: $(requests) request(s)"
grep -q "Too many redirects" "$work/out" && fail "--for 5: the redirect cap was reached: $(cat "$work/out")"

# SIGTERM in the pause between two redirects: no request follows.
signal_run "SIGTERM in a redirect loop" TERM 2 record "$loop" --dest "$work/loop"
sleep 3
[ "$(requests)" -eq "$stopped_at" ] || fail "SIGTERM in a redirect loop: requests went on ($stopped_at, then $(requests))"

# Nothing stops it: the cap on redirects in a row ends the loop (after ten
# pauses of two seconds), and its reason is the last line, printed once.
: > "$log"
timed_run "an endless redirect loop" 1 120 record "$loop" --dest "$work/loop"
[ "$(tail -n 1 "$work/out")" = "Too many redirects in a row." ] && pass "the loop's reason is the last line" ||
  fail "redirect loop, last line: $(tail -n 1 "$work/out")"
[ "$(grep -cx "Too many redirects in a row." "$work/out")" -eq 1 ] || fail "the loop's reason is not printed once"
[ "$(requests)" -gt 2 ] && pass "the loop ended after $(requests) requests" || fail "the loop ended after $(requests) requests"
[ "$(files_in "$work/loop")" -eq 0 ] || fail "a redirect loop wrote files: $(ls "$work/loop")"

# --- a reader of standard output that goes --------------------------------------
# The next line written fails; the recording is stopped and finished as by SIGTERM.
mkdir "$work/reader"
(cd "$work/reader" && timeout 120 "$cli" demo | grep -m 1 -q "Copper Skies"; echo "${PIPESTATUS[0]}" > "$work/reader.status")
status=$(cat "$work/reader.status")
[ "$status" -eq 0 ] && pass "a reader that goes stops the demo with exit 0" || fail "a reader that goes: exit $status"
ls "$work/reader/recordings"/*.mp3.pls > /dev/null 2>&1 && ls "$work/reader/recordings"/*.mp3.html > /dev/null 2>&1 &&
  pass "a reader that goes: the recording was finished" || fail "a reader that goes: $(ls "$work/reader/recordings")"

# A reader that goes at the first buffering text, while the first block is
# still coming: the first file, created empty, does not stay.
mkdir "$work/early"
(cd "$work/early" && timeout 120 "$cli" demo | grep -m 1 -q "^Buffering"; echo "${PIPESTATUS[0]}" > "$work/early.status")
status=$(cat "$work/early.status")
[ "$status" -eq 0 ] && pass "a reader that goes while the demo buffers stops it with exit 0" || fail "an early reader: exit $status"
empty=$(find "$work/early" -type f -empty | wc -l)
[ "$empty" -eq 0 ] && pass "a stop before any audio leaves no empty file" || fail "empty files: $(find "$work/early" -type f -empty)"

# --- a stop, and a song list that does not fit ----------------------------------
# Under a file-size limit of 1 KiB the audio (three blocks of 100 bytes) and
# the playlist fit, the HTML song list does not. Standard output goes through
# a pipe, which the limit does not cover.
serve tiny
mkdir "$work/full"
(ulimit -f 1 && exec "$cli" record "127.0.0.1:$port/" --dest "$work/full" --songlist html --playlist pls --for 2) 2>&1 |
  cat > "$work/out"
status=${PIPESTATUS[0]}
[ "$status" -eq 1 ] && pass "a song list that does not fit: exit 1" || fail "a song list that does not fit: exit $status"
last=$(tail -n 1 "$work/out")
case "$last" in
  "Connection closed. Cannot write file \"$work/full/"*".mp3.html\". File too large") pass "the last line names the song list" ;;
  *) fail "a song list that does not fit, last line: $last" ;;
esac
ls "$work/full"/*.mp3.pls > /dev/null 2>&1 && pass "the playlist that fits was written" || fail "no playlist: $(ls "$work/full")"

cli_finish "cli stops"
