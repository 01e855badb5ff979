#!/bin/bash
# The headless recorder's output on a terminal and in a pipe, against a
# station whose name and titles carry escape sequences and other control
# characters (a small Python ICY server on 127.0.0.1):
#   - piped, every status text is a line of its own, as logs and scripts
#     read it, with the control characters made visible;
#   - on a terminal (a pseudo-terminal of 60 columns), one status line is
#     rewritten in place (never wider than the terminal, in characters),
#     refreshed while nothing arrives, each finished song is printed above it,
#     the line is gone at the end, and the only escape sequences are the
#     recorder's own.
#
# Usage: cli_terminal_test.sh BIN_DIR   (exit 77: skipped)

set -u
# shellcheck source=cli_lib.sh
source "$(dirname "$0")/cli_lib.sh"
cli_start cli_terminal_test.sh "${1:-}"

# The station: block 0 has no title (so the station's name is shown), then
# three titles of four blocks each, a pause of two seconds in the middle
# song, and the end of the stream. The first block comes in 64 small pieces.
# A request for a .pls gets a playlist whose entries carry escape sequences.
cat > "$work/station.py" << 'EOF'
import os, socket, sys, threading, time
portfile = sys.argv[1]
META_INTERVAL = 2048
TITLES = [
    "Северный Ветер - Песня о Далёкой Звезде \x1b[2J и о чём-то ещё",
    "Second\u009b31mArtist - Song\x7fTwo\x07",
    "Third\x1b]0;owned\x07 - Song Three",
]

def metadata(text):
    body = text.encode("utf-8")
    body += b"\0" * (-len(body) % 16)
    return bytes([len(body) // 16]) + body

def serve(client):
    try:
        if b".pls" in client.recv(4096).split(b"\r\n")[0]:
            client.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n[playlist]\r\n"
                           b"File1=http://evil\x1b]0;owned\x07.example:8000/one\r\n"
                           b"File2=http://127.0.0.1:9/t\x1b[2Jw\xc2\x9bo\r\n")
            return
        client.sendall(b"ICY 200 OK\r\nicy-name:Evil\x1b[31mRadio\x1b[0m\r\ncontent-type:audio/mpeg\r\n"
                       b"icy-description:Escape\x1b[5mFM\r\nicy-metaint:%d\r\n\r\n" % META_INTERVAL)
        audio = b"\xff" * META_INTERVAL
        # The first block in 64 pieces: as many buffering texts.
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for piece in range(0, META_INTERVAL, 32):
            client.sendall(audio[piece:piece + 32])
            time.sleep(0.006)
        client.sendall(b"\0")
        for block in range(12):
            # The first titled block in pieces too: the station's name is shown meanwhile.
            step = 512 if block == 0 else META_INTERVAL
            for piece in range(0, META_INTERVAL, step):
                client.sendall(audio[piece:piece + step])
                time.sleep(0.05 if block == 0 else 0)
            client.sendall(metadata("StreamTitle='%s';" % TITLES[block // 4]))
            time.sleep(2.0 if block == 5 else 0.25)
    except OSError:
        pass
    finally:
        client.close()

server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(8)
with open(portfile + ".tmp", "w") as f:
    f.write(str(server.getsockname()[1]))
os.rename(portfile + ".tmp", portfile)
while True:
    connection, _ = server.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
EOF

# pty_run.py COLUMNS OUT ERR COMMAND...: runs the command with standard input
# and output on a pseudo-terminal of that width; exits with its status.
cat > "$work/pty_run.py" << 'EOF'
import fcntl, os, pty, select, struct, subprocess, sys, termios
columns, out, err, command = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
master, slave = pty.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
with open(err, "wb") as errors:
    child = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=errors,
                             env=dict(os.environ, TERM="xterm"), start_new_session=True)
# The slave stays open here: the kernel may hand the last bytes written to the
# master after the child has gone, which a hang-up would lose.
data = bytearray()
quiet = 0
while quiet < 5:
    readable, _, _ = select.select([master], [], [], 0.1)
    if readable:
        data += os.read(master, 65536)
        quiet = 0
    elif child.poll() is not None:
        quiet += 1
with open(out, "wb") as f:
    f.write(data)
sys.exit(child.wait())
EOF

# check_terminal.py COLUMNS OUT: replays the output on a model of the terminal
# and checks what a user would see; prints ok/FAIL lines.
cat > "$work/check_terminal.py" << 'EOF'
import re, sys
columns, raw = int(sys.argv[1]), open(sys.argv[2], "rb").read()
failures = 0
def check(condition, what, detail=""):
    global failures
    print(("ok: " if condition else "FAIL: ") + what + ("" if condition else ": " + detail))
    failures += 0 if condition else 1

text = raw.decode("utf-8", errors="replace")
# The recorder's own sequences: the status line is written as
# CR, autowrap off, the line, erase to its end, autowrap on.
own = re.compile(r"\x1b\[\?7l|\x1b\[\?7h|\x1b\[K")
foreign = [m.group(0) for m in re.finditer(r"[\x00-\x08\x0b\x0c\x0e-\x1f\x7f-\x9f]", own.sub("", text))]
check(not foreign, "only the recorder's own escape sequences reach the terminal", repr(foreign[:5]))

draws = re.findall(r"\r\x1b\[\?7l(.*?)\x1b\[K\x1b\[\?7h", text)
check(len(draws) > 0, "a status line is drawn")
widest = max((len(d) for d in draws), default=0)
check(widest <= columns - 1, "every status line fits %d columns (in characters)" % columns, "widest %d" % widest)
check(widest == columns - 1, "a long status line is cut at the width, not short of it", "widest %d" % widest)
check(any(len(d.encode()) > columns for d in draws), "a cut line holds more bytes than columns (UTF-8)")
check(any(re.search(r" \| Buffering \d+%$", d) for d in draws), "buffering is shown in the status line")
# Narrow terminals leave out the word and the rate.
figures = re.compile(r"^(?:Recording )?(\d\d:\d\d:\d\d) \| ([0-9.]+ K?Bytes) \| (?:[0-9.]+ K?Bytes/s \| )?(\d+) songs? \| ")
seen = {}
for d in draws:
    m = figures.match(d)
    if m:
        seen.setdefault((m.group(2), m.group(3)), set()).add(m.group(1))
check(seen, "the status line shows the time, the bytes and the songs", repr(draws[-3:]))
check(any(len(times) > 1 for times in seen.values()), "the status line is refreshed while no data arrive")
if columns >= 100:
    check(any(re.match(r"Recording \d\d:\d\d:\d\d \| .* K?Bytes/s \| ", d) for d in draws), "a wide terminal shows the rate")

# The screen: CR returns to the start of the line, ESC[K erases to its end.
lines, row, col = [""], 0, 0
for token in re.findall(r"\x1b\[\?7[lh]|\x1b\[K|.", text, re.S):
    if token == "\r":
        col = 0
    elif token == "\n":
        row, col = row + 1, 0
        if row == len(lines):
            lines.append("")
    elif token == "\x1b[K":
        lines[row] = lines[row][:col]
    elif token.startswith("\x1b"):
        pass
    else:
        line = lines[row].ljust(col)
        lines[row] = line[:col] + token + line[col + 1:]
        col += 1
screen = [line for line in lines if line]
check(not any("Buffering" in line for line in screen), "no buffering line stays on the screen",
      repr([l for l in screen if "Buffering" in l][:3]))
songs = [line for line in screen if re.match(r"  \d+\. ", line)]
# Each control character of a title is shown as a space.
expected = ["  1. Северный Ветер - Песня о Далёкой Звезде  [2J и о чём-то ещё (",
            "  2. Second 31mArtist - Song Two  (",
            "  3. Third ]0;owned  - Song Three ("]
check(len(songs) == 3 and all(s.startswith(e) and re.fullmatch(r"\d\d:\d\d:\d\d\)", s[len(e):])
                              for e, s in zip(expected, songs)),
      "each finished song is printed once, in order, made safe", repr(songs))
check(screen and not any(figures.match(line) for line in screen), "no status line stays on the screen",
      repr([line for line in screen if figures.match(line)][:2]))
print("last line: " + (screen[-1] if screen else ""))
print("times: %d" % (screen.count(screen[-1]) if screen else 0))
sys.exit(failures)
EOF

# Succeeds when the file holds no control character but the line feed (and,
# with a second argument, the recorder's own sequences and carriage returns).
no_controls() {  # FILE [terminal]
  python3 - "$@" << 'EOF'
import re, sys
text = open(sys.argv[1], "rb").read().decode("utf-8", errors="replace")
if len(sys.argv) > 2:
    text = re.sub(r"\x1b\[\?7[lh]|\x1b\[K|\r", "", text)
sys.exit(1 if re.search(r"[\x00-\x09\x0b-\x1f\x7f-\x9f]", text) else 0)
EOF
}

start_server "$work/station.py"

# --- piped -----------------------------------------------------------------------
mkdir "$work/piped"
"$cli" record "127.0.0.1:$port/" --dest "$work/piped" > "$work/piped.out" 2> "$work/piped.err"
status=$?
[ "$status" -eq 1 ] && pass "piped: the stream's end gives exit 1" || fail "piped: exit $status"
no_controls "$work/piped.out" && pass "piped: no control characters reach the output" ||
  fail "piped: control characters in: $(cat -v "$work/piped.out")"
grep -qxF 'Evil [31mRadio [0m - Escape [5mFM' "$work/piped.out" && pass "piped: the station's name is shown made safe" ||
  fail "piped: no safe station name in: $(cat -v "$work/piped.out")"
grep -qxF 'Second 31mArtist - Song Two' "$work/piped.out" && pass "piped: a title is a line of its own, made safe" ||
  fail "piped: no safe title line in: $(cat -v "$work/piped.out")"
# The first block arrives in 64 pieces, each a buffering text: a log gets a
# line for each tenth of it that is reached, never two in one tenth.
buffering=$(grep -o '^Buffering [0-9]*%$' "$work/piped.out" | tr -dc '0-9\n' | awk '{print int($1 / 10)}')
[ "$(wc -l <<< "$buffering")" -ge 2 ] && [ -z "$(uniq -d <<< "$buffering")" ] &&
  pass "piped: buffering is a line per tenth ($(wc -l <<< "$buffering") lines)" ||
  fail "piped: buffering lines: $(grep Buffering "$work/piped.out" | tr '\n' ' ')"
# Why the recording ended: the last line of standard error, and only there.
reason=$(tail -n 1 "$work/piped.err")
[ -n "$reason" ] && [ "$(grep -cxF "$reason" "$work/piped.err")" -eq 1 ] && ! grep -qxF "$reason" "$work/piped.out" &&
  pass "piped: the reason \"$reason\" is printed once, on standard error" ||
  fail "piped: the reason \"$reason\": out $(grep -cxF "$reason" "$work/piped.out"), err $(cat "$work/piped.err")"

# The entries of a playlist reach the output without passing the engine's
# reading of stream headers and titles.
"$cli" resolve "127.0.0.1:$port/evil.pls" > "$work/resolve.out" 2>&1
status=$?
[ "$status" -eq 0 ] && pass "piped: resolve a playlist with escape sequences" || fail "piped: resolve: exit $status"
no_controls "$work/resolve.out" && pass "piped: no control characters in the addresses" ||
  fail "piped: control characters in: $(cat -v "$work/resolve.out")"
[ "$(cat "$work/resolve.out")" = "$(printf 'evil ]0;owned .example:8000/one\n127.0.0.1:9/t [2Jw o')" ] ||
  fail "piped: resolve gave: $(cat -v "$work/resolve.out")"

# --- on terminals of 60 and of 100 columns ------------------------------------
python3 "$work/pty_run.py" 60 "$work/resolve.tty" "$work/resolve.err" "$cli" resolve "127.0.0.1:$port/evil.pls"
no_controls "$work/resolve.tty" terminal && pass "terminal: no control characters in the addresses" ||
  fail "terminal: control characters in: $(cat -v "$work/resolve.tty")"

for columns in 60 100; do
  tty="$work/tty-$columns"
  mkdir "$tty"
  python3 "$work/pty_run.py" "$columns" "$tty.out" "$tty.err" "$cli" record "127.0.0.1:$port/" --dest "$tty"
  status=$?
  [ "$status" -eq 1 ] && pass "$columns columns: the stream's end gives exit 1" || fail "$columns columns: exit $status"
  python3 "$work/check_terminal.py" "$columns" "$tty.out" > "$tty.check"
  failures=$((failures + $?))
  sed "s/^\(ok\|FAIL\): /&$columns columns: /" "$tty.check"
  [ -n "$reason" ] && [ "$(cat "$tty.err")" = "$reason" ] && pass "$columns columns: the same reason, on standard error" ||
    fail "$columns columns: standard error holds $(cat "$tty.err")"
  grep -qxF "last line: $reason" "$tty.check" && fail "$columns columns: the reason is on the terminal's output too"
  grep -qx "times: 1" "$tty.check" || fail "$columns columns: the last line is printed $(grep '^times' "$tty.check")"
done

cli_finish "cli terminal"
