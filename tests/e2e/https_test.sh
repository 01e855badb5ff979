#!/usr/bin/env bash
# Recording over TLS, end to end. A test CA made here signs the certificate
# of a real Icecast server's TLS listen socket; the recorder is given that CA
# with --ca-file and
#   - records the mount over https, split into songs by titles set through
#     Icecast's admin interface;
#   - follows a plain-http 302 to the https mount;
#   - resolves an https PLS whose entry is the https mount;
#   - refuses an expired certificate, one for another host and one from a CA
#     it was not given: exit 1, the reason as the last line, no file, and no
#     request sent over the refused connection;
#   - stops at once on SIGINT while the TLS handshake stalls.
# The small servers are one Python program on 127.0.0.1.
#
# Usage: https_test.sh BIN_DIR   (exit 0 pass, 1 fail, 77 skipped)

# "check && pass ... || fail ...": pass only prints, so it never runs fail.
# shellcheck disable=SC2015
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/cli_lib.sh
source "$HERE/cli_lib.sh"
# shellcheck source=tests/e2e/icecast_lib.sh
source "$HERE/icecast_lib.sh"
cli_start https_test.sh "${1:-}"
icecast_require
icecast_require_ssl
command -v openssl > /dev/null || { echo "skipped: openssl is missing"; exit 77; }

MOUNT=/live.mp3
BLOCK=16000 # Icecast's icy-metaint

# The whole test is bounded: the watchdog ends it (and so its servers) after
# three minutes.
(
  trap 'kill "$nap" 2> /dev/null; exit 0' TERM
  sleep 180 &
  nap=$!
  wait "$nap" && echo "FAIL: time limit" >&2 && kill -TERM $$
) 2> /dev/null &
WATCHDOG=$!
# shellcheck disable=SC2317 # run by the trap below
cleanup() {
  kill "$WATCHDOG" 2> /dev/null
  icecast_stop
  cli_cleanup
}
trap cleanup EXIT
trap 'exit 1' TERM INT

# --- certificates -------------------------------------------------------------
# Two CAs, each with an "openssl ca" database, so that validity can be set in
# the past. Keys are P-256: quick to make.
pki="$work/pki"
mkdir "$pki"
cat > "$pki/openssl.cnf" << 'EOF'
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused
[ ca_ext ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ server_ext ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = $ENV::SAN
authorityKeyIdentifier = keyid
[ ca ]
default_ca = test_ca
[ test_ca ]
dir = $ENV::CA_DIR
database = $dir/index.txt
serial = $dir/serial
new_certs_dir = $dir
default_md = sha256
policy = any
unique_subject = no
[ any ]
commonName = supplied
EOF
export OPENSSL_CONF="$pki/openssl.cnf" SAN="" CA_DIR=""

new_key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2> /dev/null; }
utc() { date -u -d "$1" +%Y%m%d%H%M%SZ; }

make_ca() {  # NAME
  local dir="$pki/$1"
  mkdir "$dir"
  : > "$dir/index.txt"
  echo 01 > "$dir/serial"
  new_key "$dir/ca.key" &&
    openssl req -x509 -new -key "$dir/ca.key" -subj "/CN=Airwavebottler $1 test CA" -days 3 \
      -extensions ca_ext -out "$dir/ca.pem" 2> "$pki/openssl.err"
}

# Writes NAME.pem (certificate and key, as Icecast wants them) signed by CA.
make_cert() {  # NAME CA SUBJECT_ALT_NAMES NOT_BEFORE NOT_AFTER
  local name=$1
  CA_DIR="$pki/$2" SAN=$3
  new_key "$pki/$name.key" &&
    openssl req -new -key "$pki/$name.key" -subj "/CN=$name" -out "$pki/$name.csr" 2> "$pki/openssl.err" &&
    openssl ca -batch -notext -cert "$CA_DIR/ca.pem" -keyfile "$CA_DIR/ca.key" -in "$pki/$name.csr" \
      -extensions server_ext -startdate "$(utc "$4")" -enddate "$(utc "$5")" \
      -out "$pki/$name.crt" 2> "$pki/openssl.err" &&
    cat "$pki/$name.crt" "$pki/$name.key" > "$pki/$name.pem"
}

# "elsewhere" names the address only as a DNS entry, which does not count:
# an address is matched against the IP entries.
{
  make_ca trusted && make_ca other &&
    make_cert good trusted "IP:127.0.0.1, DNS:localhost" "-1 day" "+2 days" &&
    make_cert expired trusted "IP:127.0.0.1, DNS:localhost" "-3 days" "-1 day" &&
    make_cert elsewhere trusted "IP:192.0.2.7, DNS:wrong.example, DNS:127.0.0.1" "-1 day" "+2 days" &&
    make_cert stranger other "IP:127.0.0.1, DNS:localhost" "-1 day" "+2 days"
} || { echo "FAIL: the test certificates could not be made: $(cat "$pki/openssl.err")"; exit 1; }
CA="$pki/trusted/ca.pem"
openssl verify -CAfile "$CA" "$pki/good.crt" > /dev/null || { echo "FAIL: the good certificate does not verify"; exit 1; }

# --- the small servers ----------------------------------------------------------
# server.py PORTFILE MODE LOG ARGS: each connection and request goes to LOG.
#   redirect LOCATION      plain HTTP, a 302 to LOCATION for every request
#   tls PEM PLS MP3        TLS with PEM; a path ending in .pls gets the file
#                          PLS, any other the MP3 file as a stream
#   stall                  reads the client's hello and sends nothing until
#                          the client goes
cat > "$work/server.py" << 'EOF'
import os, socket, ssl, sys, threading, time
portfile, mode, log = sys.argv[1:4]
args = sys.argv[4:]
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(16)
lock = threading.Lock()
context = None
if mode == "tls":
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args[0])

def note(text):
    with lock, open(log, "a") as f:
        f.write(text + "\n")

def serve(client):
    try:
        if mode == "stall":
            try:
                # The client's first flight (its hello) is in: it now waits
                # for the server's.
                if client.recv(4096):
                    note("hello %.3f" % time.time())
                    while client.recv(4096):
                        pass
            except OSError:
                pass
            note("closed %.3f" % time.time())
            return
        if context:
            try:
                client = context.wrap_socket(client, server_side=True)
            except (ssl.SSLError, OSError) as error:
                note("handshake failed: %s" % error)
                return
            note("handshake done")
        request = client.recv(4096).split(b"\r\n")[0].decode("latin-1")
        note("request " + request)
        if mode == "redirect":
            client.sendall(b"HTTP/1.0 302 Found\r\nLocation: %s\r\n\r\n" % args[0].encode())
        elif request.split(" ")[1].endswith(".pls"):
            with open(args[1], "rb") as f:
                client.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n" + f.read())
        else:
            client.sendall(b"ICY 200 OK\r\nicy-name: TLS test\r\nContent-Type: audio/mpeg\r\n\r\n")
            with open(args[2], "rb") as f:
                client.sendall(f.read())
    except (OSError, IndexError):
        pass
    finally:
        client.close()

with open(portfile + ".tmp", "w") as f:
    f.write(str(server.getsockname()[1]))
os.rename(portfile + ".tmp", portfile)
while True:
    connection, _ = server.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
EOF

serve() {  # NAME MODE ARGS: sets port and log
  log="$work/$1.log"
  : > "$log"
  start_server "$work/server.py" "$2" "$log" "${@:3}"
  [ -n "$port" ] || { echo "FAIL: the $1 server did not start"; exit 1; }
}

# Runs the recorder (output in $work/out, files in $work/DEST) with a
# generous time limit; sets status.
record() {  # DEST ARGS
  rm -rf "${work:?}/$1"
  mkdir "$work/$1"
  timeout 60 "$cli" record "${@:2}" --dest "$work/$1" > "$work/out" 2>&1
  status=$?
}
show_output() { sed 's/^/    | /' "$work/out"; }

# Checks that FILE is MP3 at 44.1 kHz that decodes without an error (but the
# one that joining a live stream may bring: see icecast_decode_errors).
check_mp3() {  # WHAT FILE
  local errors probe
  errors=$(icecast_decode_errors "$2")
  probe=$(ffprobe -v error -show_entries stream=codec_name,sample_rate -of default=noprint_wrappers=1 "$2")
  if [ -z "$errors" ] && grep -qx "codec_name=mp3" <<< "$probe" && grep -qx "sample_rate=44100" <<< "$probe"; then
    pass "$1: $(basename "$2") ($(stat -c %s "$2") bytes) is MP3 that decodes"
  else
    fail "$1: $(basename "$2"): $(tr '\n' ' ' <<< "$probe") $errors"
  fi
}

# Checks a recording that ended by --for: exit 0 and one MP3 file of at
# least MIN bytes.
check_one_recording() {  # WHAT DEST MIN
  local files
  [ "$status" -eq 0 ] && pass "$1: exit 0" || { fail "$1: exit $status"; show_output; }
  mapfile -t files < <(find "$work/$2" -type f -name '*.mp3')
  if [ "${#files[@]}" -eq 1 ] && [ "$(stat -c %s "${files[0]}")" -ge "$3" ]; then
    check_mp3 "$1" "${files[0]}"
  else
    fail "$1: expected one MP3 file of at least $3 bytes, found: $(cd "$work/$2" && ls -l)"
    show_output
  fi
}

"$cli" --help | grep -q -- "--ca-file FILE" && pass "--help lists --ca-file" || fail "--help does not list --ca-file"

# --- 1. an Icecast mount over https, split into songs -------------------------
ICECAST_SSL_PEM="$pki/good.pem"
icecast_start || { echo "FAIL: icecast2 did not start"; exit 1; }
icecast_start_source "$MOUNT" || { echo "FAIL: the ffmpeg source did not start"; exit 1; }
STREAM="https://127.0.0.1:$ICECAST_SSL_PORT$MOUNT"
curl -sf --cacert "$CA" -o /dev/null "https://127.0.0.1:$ICECAST_SSL_PORT/status-json.xsl" ||
  { echo "FAIL: Icecast's TLS socket does not show the test certificate"; exit 1; }

TITLES=("Cipher Suite - Handshake" "Root Authority - Chain of Trust" "Session Ticket - Resumed")
icecast_set_title "$MOUNT" "${TITLES[0]}" || { echo "FAIL: the admin interface refused the title"; exit 1; }
rm -rf "$work/split" && mkdir "$work/split"
timeout 60 "$cli" record "$STREAM" --ca-file "$CA" --split --for 10 --dest "$work/split" > "$work/out" 2>&1 &
recorder=$!
pids+=("$recorder")
# The titles change once the recorder shows the first one.
if icecast_wait_for 100 grep -qxF "${TITLES[0]}" "$work/out"; then
  for title in "${TITLES[@]:1}"; do
    sleep 3
    icecast_set_title "$MOUNT" "$title" || fail "the admin interface refused \"$title\""
  done
else
  fail "https mount: the recorder never showed the first title"
fi
wait "$recorder"
status=$?
[ "$status" -eq 0 ] && pass "https mount: exit 0 after --for" || fail "https mount: exit $status"
for title in "${TITLES[@]}"; do
  grep -qxF "$title" "$work/out" || fail "https mount: no console line \"$title\""
done
actual=$(cd "$work/split" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort)
wanted=$(printf '%s [Airwavebottler].mp3\n' "${TITLES[@]}" | LC_ALL=C sort)
if [ "$actual" = "$wanted" ]; then
  pass "https mount: one file per title"
  for title in "${TITLES[@]}"; do
    file="$work/split/$title [Airwavebottler].mp3"
    size=$(stat -c %s "$file")
    # Untagged song files hold whole metadata intervals of audio.
    [ $((size % BLOCK)) -eq 0 ] && [ "$size" -ge "$BLOCK" ] ||
      fail "https mount: \"$title\": $size bytes is not a whole number of $BLOCK-byte blocks"
    check_mp3 "https mount" "$file"
  done
else
  fail "https mount: recorded files differ:
--- found
$actual
--- expected
$wanted"
  show_output
fi

# --- 2. a plain-http redirect to the https mount --------------------------------
serve redirect redirect "$STREAM"
record redirect "127.0.0.1:$port/station" --ca-file "$CA" --for 4
check_one_recording "http 302 to https" redirect "$BLOCK"
[ "$(grep -c '^request GET /station ' "$log")" -eq 1 ] && pass "http 302 to https: one request to the plain server" ||
  fail "http 302 to https: the plain server's log: $(cat "$log")"

# --- 3. an https playlist that names the https mount ------------------------------
printf '[playlist]\r\nNumberOfEntries=1\r\nFile1=%s\r\nTitle1=TLS test\r\nLength1=-1\r\nVersion=2\r\n' "$STREAM" > "$work/listen.pls"
serve playlist tls "$pki/good.pem" "$work/listen.pls" /dev/null
record playlist "https://127.0.0.1:$port/listen.pls" --ca-file "$CA" --for 4
check_one_recording "https PLS" playlist "$BLOCK"
grep -q '^request GET /listen.pls ' "$log" && pass "https PLS: the playlist came over TLS" ||
  fail "https PLS: the playlist server's log: $(cat "$log")"
icecast_stop

# --- 4. certificates that are refused -----------------------------------------------
# Each server would stream a few seconds of MP3 to a client that went on.
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" -ac 2 \
  -c:a libmp3lame -b:a 128k -f mp3 "$work/tone.mp3" || { echo "FAIL: ffmpeg made no tone"; exit 1; }
refused=(
  "expired|TLS certificate has expired."
  "elsewhere|TLS certificate is not for host 127.0.0.1."
  "stranger|TLS certificate is not trusted (unknown issuer)."
)
for row in "${refused[@]}"; do
  cert=${row%%|*} reason=${row#*|}
  serve "$cert" tls "$pki/$cert.pem" /dev/null "$work/tone.mp3"
  record "$cert" "https://127.0.0.1:$port/live.mp3" --ca-file "$CA" --for 20
  what="certificate \"$cert\""
  [ "$status" -eq 1 ] && pass "$what: exit 1" || fail "$what: exit $status"
  last=$(tail -n 1 "$work/out")
  [ "$last" = "$reason" ] && pass "$what: last line \"$last\"" || { fail "$what: last line \"$last\", expected \"$reason\""; show_output; }
  [ -z "$(find "$work/$cert" -type f)" ] && pass "$what: no file" || fail "$what: files written: $(ls "$work/$cert")"
  grep -q '^request' "$log" && fail "$what: a request was sent over the refused connection"
  grep -q '^handshake failed' "$log" || fail "$what: the server saw no failed handshake: $(cat "$log")"
done
# The same certificate, with its CA given, is taken: the refusals above are the
# certificates', not the server's.
serve good-tls tls "$pki/good.pem" /dev/null "$work/tone.mp3"
record good-tls "https://127.0.0.1:$port/live.mp3" --ca-file "$CA" --for 20
[ -n "$(find "$work/good-tls" -type f -size +1k)" ] && pass "the test server's stream is recorded with a good certificate" ||
  { fail "the test server's stream, good certificate: nothing recorded"; show_output; }
# ... and the unknown CA, once given, is too (through the environment).
serve stranger-known tls "$pki/stranger.pem" /dev/null "$work/tone.mp3"
AIRWAVEBOTTLER_CA_FILE="$pki/other/ca.pem" record other-ca "https://127.0.0.1:$port/live.mp3" --for 20
[ -n "$(find "$work/other-ca" -type f -size +1k)" ] && pass "AIRWAVEBOTTLER_CA_FILE makes the other CA trusted" ||
  { fail "AIRWAVEBOTTLER_CA_FILE: nothing recorded from the other CA's server"; show_output; }

# --- 5. SIGINT while the TLS handshake stalls ---------------------------------------
# The engine's connect time-out (2.5 s from the connect) covers the
# handshake, and a stop that waited for it would look the same from outside
# but for the time: so the connection has to be closed well within 2 s of
# the client's hello, while the signal goes out within 0.5 s of it. An
# attempt whose signal went out later (a very busy machine) shows nothing
# and is run again.
serve stall stall
checked=0
for attempt in 1 2 3; do
  : > "$log"
  rm -rf "$work/stall" && mkdir "$work/stall"
  timeout 60 "$cli" record "https://127.0.0.1:$port/live.mp3" --ca-file "$CA" --dest "$work/stall" > "$work/out" 2>&1 &
  recorder=$!
  pids+=("$recorder")
  for _ in $(seq 1 1000); do grep -q '^hello' "$log" && break; sleep 0.01; done
  sent=$(date +%s.%N)
  kill -INT "$recorder"
  SECONDS=0
  wait "$recorder"
  status=$? took=$SECONDS
  hello=$(sed -n 's/^hello //p' "$log")
  if [ -z "$hello" ]; then
    fail "stalled handshake: the server never saw the client's hello"
    show_output
    break
  fi
  lag=$(awk -v a="$hello" -v s="$sent" 'BEGIN { printf "%.3f", s - a }')
  if ! awk -v l="$lag" 'BEGIN { exit !(l < 0.5) }'; then
    echo "note: attempt $attempt signalled ${lag}s after the hello; again"
    continue
  fi
  checked=1
  [ "$status" -eq 0 ] && pass "stalled handshake: SIGINT ${lag}s after the hello ends with exit 0" ||
    fail "stalled handshake: exit $status"
  [ "$took" -lt 10 ] && pass "stalled handshake: ended ${took}s after SIGINT" || fail "stalled handshake: ended ${took}s after SIGINT"
  grep -qi "timed out" "$work/out" && { fail "stalled handshake: it ran into the time-out"; show_output; }
  [ -z "$(find "$work/stall" -type f)" ] || fail "stalled handshake: files written: $(ls "$work/stall")"
  for _ in $(seq 1 100); do grep -q '^closed' "$log" && break; sleep 0.1; done
  closed=$(sed -n 's/^closed //p' "$log")
  if [ -z "$closed" ]; then
    fail "stalled handshake: the connection stayed open after the recorder ended"
  elif awk -v a="$hello" -v c="$closed" 'BEGIN { exit !(c - a < 2.0) }'; then
    pass "stalled handshake: the connection was closed $(awk -v a="$hello" -v c="$closed" 'BEGIN { printf "%.3f", c - a }')s after the hello"
  else
    fail "stalled handshake: the connection was closed $(awk -v a="$hello" -v c="$closed" 'BEGIN { printf "%.3f", c - a }')s after the hello: at the time-out, not at the stop"
  fi
  break
done
# Only the machine's load can make every attempt late; that is no fault of the recorder's.
[ "$checked" -eq 1 ] || echo "note: stalled handshake NOT CHECKED: no attempt signalled the recorder within 0.5 s of its hello"

cli_finish "https"
