#!/usr/bin/env bash
# Real-time cost of a recording: CPU seconds and peak RSS of
# airwavebottler-cli recording a 128 kbit/s MP3 mount of a local Icecast
# server for one and for two minutes (at the same time, from the same
# mount), with a title change every 10 s, beside curl copying the mount for
# one minute as a floor. The two lengths show whether memory stays flat.
#
# Usage: bench/realtime.sh BIN_DIR [SECONDS]   (SECONDS: the short run, default 60)

set -u
BIN=${1:?usage: realtime.sh BIN_DIR [SECONDS]}
SHORT=${2:-60}
LONG=$((2 * SHORT))
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/icecast_lib.sh
source "$HERE/../tests/e2e/icecast_lib.sh"

CLI="$BIN/airwavebottler-cli"
[ -x "$CLI" ] || { echo "$CLI is missing" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package time)" >&2; exit 2; }
icecast_require

WORK=$(mktemp -d /tmp/awb-realtime.XXXXXX)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  icecast_stop
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' TERM INT

icecast_start || exit 1
icecast_start_source /live.mp3 || exit 1
icecast_set_title /live.mp3 "Realtime Artist 0 - Song 0" || exit 1

# user s, system s, peak RSS KiB, exit status of one measured command
measure() {
  local name=$1
  shift
  /usr/bin/time -o "$WORK/$name.time" -f "%U %S %M %x" "$@" >"$WORK/$name.out" 2>&1 &
  PIDS+=("$!")
}

mkdir "$WORK/short" "$WORK/long"
measure short "$CLI" record "127.0.0.1:$ICECAST_PORT/live.mp3" --split --dest "$WORK/short" --for "$SHORT"
measure long "$CLI" record "127.0.0.1:$ICECAST_PORT/live.mp3" --split --dest "$WORK/long" --for "$LONG"
measure curl curl -sS -o "$WORK/curl.raw" -H "Icy-MetaData: 1" --max-time "$SHORT" \
  "http://127.0.0.1:$ICECAST_PORT/live.mp3"

for ((t = 10; t < LONG; t += 10)); do
  sleep 10
  icecast_set_title /live.mp3 "Realtime Artist $((t / 10)) - Song $((t / 10))"
done
# Bounded: the runs end by themselves (--for, --max-time); wait at most 60 s more.
for _ in $(seq 1 600); do
  running=0
  for pid in "${PIDS[@]}"; do kill -0 "$pid" 2>/dev/null && running=1; done
  [ $running = 0 ] && break
  sleep 0.1
done

report() {
  local name=$1 seconds=$2
  # GNU time puts a line of its own before the figures when the exit status is not 0.
  read -r user sys rss status < <(tail -n 1 "$WORK/$name.time") || { echo "$name: no figures"; return; }
  awk -v n="$name" -v s="$seconds" -v u="$user" -v y="$sys" -v r="$rss" -v x="$status" 'BEGIN {
    printf "%-6s %4d s: CPU %.3f s (user %.2f, sys %.2f) = %.3f CPU s per minute, peak RSS %.1f MiB (%d KiB), exit %d\n",
      n, s, u + y, u, y, (u + y) * 60 / s, r / 1024, r, x }'
}
echo "Real time, 128 kbit/s from Icecast (goal: < 0.1 CPU s per minute, RSS <= 8 MiB and flat):"
report short "$SHORT"
report long "$LONG"
report curl "$SHORT"
echo "song files: short $(find "$WORK/short" -type f | wc -l), long $(find "$WORK/long" -type f | wc -l)"
tail -n 2 "$WORK/short.out" "$WORK/long.out"
