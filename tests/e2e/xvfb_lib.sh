# shellcheck shell=bash
# What the end-to-end scripts that run the desktop program under an X server
# share. Set WORK (a scratch folder) and define fail TEXT, then source it:
#
#   PIDS        processes to end on exit (PIDS+=($!)); WORK is removed then
#   start_xvfb  starts Xvfb on a free display and exports DISPLAY

PIDS=()
xvfb_cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2> /dev/null; done
  rm -rf "$WORK"
}
trap xvfb_cleanup EXIT
trap 'exit 1' TERM INT

# Xvfb picks a free display and writes its number.
start_xvfb() {
  local _
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$WORK/display" 2> "$WORK/xvfb.log" &
  PIDS+=($!)
  for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.1; done
  [ -s "$WORK/display" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
  DISPLAY=":$(head -n1 "$WORK/display")"
  export DISPLAY
}
