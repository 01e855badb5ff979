# shellcheck shell=bash
# A private Icecast server on 127.0.0.1 with ffmpeg as its MP3 source, or
# ezstream as the source of an Ogg mount, for the end-to-end tests and the
# real-time benchmark. Source it, then:
#
#   icecast_require            exits 77 when icecast2, ffmpeg, ffprobe or curl is missing
#   icecast_require_ssl        exits 77 when icecast2 is built without OpenSSL
#   icecast_start              starts the server; sets ICECAST_PORT, ICECAST_DIR;
#                              with ICECAST_SSL_PEM naming a PEM file (certificate
#                              and key) also a TLS listen socket on ICECAST_SSL_PORT
#   icecast_start_source MOUNT starts ffmpeg sending a 128 kbit/s MP3 tone to MOUNT
#   icecast_require_ezstream   exits 77 when ezstream is missing
#   icecast_start_ezstream MOUNT NAME FILE...
#                              starts ezstream streaming the Ogg files to MOUNT as
#                              they are, once, one after the other: each file a
#                              chain of its own; the station is called NAME
#   icecast_set_title MOUNT T  sets the current title through the admin interface
#   icecast_decode_errors FILE prints what the decoder finds wrong with a recording
#   icecast_stop               stops everything started here (also run on exit)
#
# Passwords are made up per run. Everything listens on 127.0.0.1 only.

ICECAST_PIDS=()
ICECAST_DIR=""
ICECAST_PORT=""
ICECAST_SSL_PORT=""

icecast_log() { echo "[icecast_lib] $*" >&2; }

icecast_require() {
  local tool
  for tool in icecast2 ffmpeg ffprobe curl; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed" >&2
      exit 77
    fi
  done
  # Icecast refuses to run as root; it then has to change to its own user.
  if [ "$(id -u)" = 0 ] && ! id icecast2 >/dev/null 2>&1; then
    echo "SKIP: running as root and there is no icecast2 user to change to" >&2
    exit 77
  fi
}

icecast_require_ssl() {
  if ! ldd "$(command -v icecast2)" 2>/dev/null | grep -q 'libssl'; then
    echo "SKIP: this icecast2 is built without OpenSSL (no libssl in ldd), so it has no TLS listen socket" >&2
    exit 77
  fi
}

icecast_password() { head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n'; }

# A port on 127.0.0.1 that nothing listens on (checked, not reserved: the
# caller retries when the server cannot bind it).
icecast_free_port() {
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

# Waits until a command succeeds, at most $1 tenths of a second.
icecast_wait_for() {
  local tenths=$1
  shift
  for _ in $(seq 1 "$tenths"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

icecast_write_config() {
  local owner="" ssl_socket="" ssl_path=""
  if [ -n "$ICECAST_SSL_PORT" ]; then
    ssl_socket="<listen-socket><port>$ICECAST_SSL_PORT</port><bind-address>127.0.0.1</bind-address><ssl>1</ssl></listen-socket>"
    ssl_path="<ssl-certificate>$ICECAST_DIR/ssl.pem</ssl-certificate>"
  fi
  if [ "$(id -u)" = 0 ]; then
    owner="<changeowner><user>icecast2</user><group>$(id -gn icecast2)</group></changeowner>"
  fi
  cat >"$ICECAST_DIR/icecast.xml" <<EOF
<icecast>
  <location>127.0.0.1</location>
  <admin>nobody@127.0.0.1</admin>
  <limits>
    <clients>20</clients>
    <sources>4</sources>
    <queue-size>524288</queue-size>
    <client-timeout>30</client-timeout>
    <header-timeout>15</header-timeout>
    <source-timeout>10</source-timeout>
    <burst-on-connect>1</burst-on-connect>
    <burst-size>65535</burst-size>
  </limits>
  <authentication>
    <source-password>$ICECAST_SOURCE_PASSWORD</source-password>
    <relay-password>$(icecast_password)</relay-password>
    <admin-user>admin</admin-user>
    <admin-password>$ICECAST_ADMIN_PASSWORD</admin-password>
  </authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket>
    <port>$ICECAST_PORT</port>
    <bind-address>127.0.0.1</bind-address>
  </listen-socket>
  $ssl_socket
  <fileserve>1</fileserve>
  <paths>
    <basedir>$ICECAST_DIR</basedir>
    <logdir>$ICECAST_DIR/log</logdir>
    <webroot>/usr/share/icecast2/web</webroot>
    <adminroot>/usr/share/icecast2/admin</adminroot>
    $ssl_path
  </paths>
  <logging>
    <accesslog>access.log</accesslog>
    <errorlog>error.log</errorlog>
    <loglevel>3</loglevel>
    <logsize>10000</logsize>
  </logging>
  <security>
    <chroot>0</chroot>
    $owner
  </security>
</icecast>
EOF
}

icecast_start() {
  ICECAST_DIR=$(mktemp -d /tmp/awb-icecast.XXXXXX)
  chmod 755 "$ICECAST_DIR"
  mkdir -p "$ICECAST_DIR/log"
  if [ "$(id -u)" = 0 ]; then chown icecast2 "$ICECAST_DIR/log"; fi
  if [ -n "${ICECAST_SSL_PEM:-}" ]; then
    # The key is in the same file: readable by the server's user only.
    install -m 600 "$ICECAST_SSL_PEM" "$ICECAST_DIR/ssl.pem" || return 1
    if [ "$(id -u)" = 0 ]; then chown icecast2 "$ICECAST_DIR/ssl.pem"; fi
  fi
  ICECAST_SOURCE_PASSWORD=$(icecast_password)
  ICECAST_ADMIN_PASSWORD=$(icecast_password)
  local attempt pid
  ICECAST_SSL_PORT=""
  for attempt in 1 2 3 4 5; do
    ICECAST_PORT=$(icecast_free_port) || return 1
    if [ -n "${ICECAST_SSL_PEM:-}" ]; then
      ICECAST_SSL_PORT=$(icecast_free_port) || return 1
      [ "$ICECAST_SSL_PORT" != "$ICECAST_PORT" ] || continue
    fi
    icecast_write_config
    icecast2 -c "$ICECAST_DIR/icecast.xml" >"$ICECAST_DIR/icecast.out" 2>&1 &
    pid=$!
    ICECAST_PIDS+=("$pid")
    if icecast_wait_for 100 curl -sf -o /dev/null "http://127.0.0.1:$ICECAST_PORT/status-json.xsl" &&
      icecast_ssl_up; then
      icecast_log "icecast2 (pid $pid) listens on 127.0.0.1:$ICECAST_PORT${ICECAST_SSL_PORT:+ and with TLS on $ICECAST_SSL_PORT} (attempt $attempt)"
      return 0
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    icecast_log "icecast2 did not come up on port $ICECAST_PORT:"
    cat "$ICECAST_DIR/icecast.out" "$ICECAST_DIR/log/error.log" >&2 2>/dev/null
  done
  return 1
}

# Whether the TLS socket answers (only that: its certificate is the
# caller's to check); true when there is none.
icecast_ssl_up() {
  [ -z "$ICECAST_SSL_PORT" ] && return 0
  icecast_wait_for 50 curl -sfk -o /dev/null "https://127.0.0.1:$ICECAST_SSL_PORT/status-json.xsl"
}

icecast_mount_up() {
  curl -sf "http://127.0.0.1:$ICECAST_PORT/status-json.xsl" | grep -q "\"listenurl\":\"http://127.0.0.1:$ICECAST_PORT$1\""
}

# A 440 Hz tone in real time, encoded to 128 kbit/s MP3 and sent with a
# plain HTTP PUT (not chunked: Icecast 2.4 would keep the chunk sizes in the
# stream). No ID3 or Xing header: the mount carries bare MP3 frames. The
# Ice-* headers give the mount the icy-* headers of a typical station.
icecast_start_source() {
  local mount=$1
  ffmpeg -nostdin -hide_banner -loglevel error -re \
    -f lavfi -i "sine=frequency=440:sample_rate=44100" -ac 2 \
    -c:a libmp3lame -b:a 128k -id3v2_version 0 -write_xing 0 \
    -f mp3 -method PUT -chunked_post 0 -icy 0 -content_type audio/mpeg \
    -headers $'Ice-Name: Airwavebottler Test Mount\r\nIce-Genre: Test\r\nIce-Bitrate: 128\r\nIce-Audio-Info: bitrate=128;samplerate=44100;channels=2\r\nIce-Description: A tone for testing\r\n' \
    "http://source:$ICECAST_SOURCE_PASSWORD@127.0.0.1:$ICECAST_PORT$mount" \
    >"$ICECAST_DIR/ffmpeg.out" 2>&1 &
  ICECAST_PIDS+=("$!")
  if ! icecast_wait_for 100 icecast_mount_up "$mount"; then
    icecast_log "the source did not come up on $mount:"
    cat "$ICECAST_DIR/ffmpeg.out" "$ICECAST_DIR/log/error.log" >&2 2>/dev/null
    return 1
  fi
  icecast_log "ffmpeg (pid ${ICECAST_PIDS[-1]}) sends to $mount"
}

icecast_require_ezstream() {
  if ! command -v ezstream >/dev/null 2>&1; then
    echo "SKIP: ezstream is not installed" >&2
    exit 77
  fi
}

icecast_start_ezstream() {
  local mount=$1 name=$2 config
  shift 2
  config="$ICECAST_DIR/ezstream${mount//\//-}"
  printf '%s\n' "$@" >"$config.m3u"
  # The password is in the file: readable by this user only.
  (
    umask 077
    cat >"$config.xml" <<EOF
<ezstream>
  <servers><server>
    <hostname>127.0.0.1</hostname><port>$ICECAST_PORT</port>
    <password>$ICECAST_SOURCE_PASSWORD</password><tls>None</tls>
  </server></servers>
  <streams><stream>
    <mountpoint>$mount</mountpoint><format>Ogg</format><stream_name>$name</stream_name>
  </stream></streams>
  <intakes><intake>
    <type>playlist</type><filename>$config.m3u</filename><stream_once>Yes</stream_once>
  </intake></intakes>
</ezstream>
EOF
  )
  ezstream -q -c "$config.xml" >"$config.out" 2>&1 &
  ICECAST_PIDS+=("$!")
  if ! icecast_wait_for 100 icecast_mount_up "$mount"; then
    icecast_log "ezstream did not come up on $mount:"
    cat "$config.out" "$ICECAST_DIR/log/error.log" >&2 2>/dev/null
    return 1
  fi
  icecast_log "ezstream (pid ${ICECAST_PIDS[-1]}) streams $# Ogg files to $mount"
}

icecast_set_title() {
  local mount=$1 title=$2
  curl -sf -o /dev/null -G -u "admin:$ICECAST_ADMIN_PASSWORD" \
    --data-urlencode "mount=$mount" --data "mode=updinfo" --data "charset=UTF-8" \
    --data-urlencode "song=$title" \
    "http://127.0.0.1:$ICECAST_PORT/admin/metadata"
}

# shellcheck source=tests/e2e/decode_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/decode_lib.sh"
icecast_decode_errors() { decode_errors "$1"; }

icecast_stop() {
  local pid
  for pid in "${ICECAST_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${ICECAST_PIDS[@]}"; do
    # Bounded: a process that ignores SIGTERM for 5 s gets SIGKILL.
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  ICECAST_PIDS=()
  if [ -n "$ICECAST_DIR" ] && [ -z "${KEEP_ICECAST_DIR:-}" ]; then rm -rf "$ICECAST_DIR"; fi
}
