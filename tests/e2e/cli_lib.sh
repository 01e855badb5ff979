# shellcheck shell=bash
# What the end-to-end scripts of the headless recorder share. Source it, then:
#
#   cli_start SCRIPT BIN_DIR   sets bin, cli and work (a temporary folder);
#                              exits 77 when the recorder is not built
#   pass TEXT / fail TEXT      report a check; fail counts into failures
#   start_server SCRIPT ARGS   runs "python3 SCRIPT PORTFILE ARGS" in the
#                              background and sets port once the server has
#                              written the port it listens on to PORTFILE
#   cli_finish NAME            prints the count of failures, exits with 0 or 1
#
# On exit every process in pids is ended and work is removed.

cli_start() {
  bin=$(cd "${2:?usage: $1 BIN_DIR}" && pwd)
  cli="$bin/airwavebottler-cli"
  [ -x "$cli" ] || { echo "skipped: $cli is not built"; exit 77; }
  command -v python3 > /dev/null || { echo "skipped: python3 is missing"; exit 77; }
  work=$(mktemp -d)
  pids=()
  failures=0
  trap cli_cleanup EXIT
}

cli_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
  rm -rf "$work"
}

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

start_server() {
  local portfile
  portfile=$(mktemp -u "$work/port.XXXXXX")
  (exec timeout 300 python3 "$1" "$portfile" "${@:2}") &
  pids+=($!)
  for _ in $(seq 1 100); do [ -s "$portfile" ] && break; sleep 0.1; done
  port=$(cat "$portfile")
}

cli_finish() {
  echo "$1: $failures failure(s)"
  [ "$failures" -eq 0 ]
  exit
}
