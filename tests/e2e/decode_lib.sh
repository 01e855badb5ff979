# shellcheck shell=bash
# What the decoder finds wrong with a recorded MP3 file. Source it, then:
#
#   decode_errors FILE   prints the decoder's errors, but the cut frames
#                        that a recording's two ends may bring
#
# A recording joins a live stream at some byte and ends at another, and a
# song file begins and ends where a title changed: its first and last MP3
# frames may be cut off, and the first may lean on a bit reservoir from
# before the cut; a last frame cut within its side information reads the
# ID3v1 tag that follows as its own. The decoder reports such a boundary
# once ("invalid new backstep", "Invalid data found when processing input",
# "Header missing", "big_values too big", the last followed by "Error while
# decoding MPEG audio frame"), for this recorder as for any other. Up to two
# of these are the boundaries'; any other error, or more of them, is printed.
decode_errors() {
  local errors boundary='invalid new backstep|Invalid data found when processing input|Header missing|big_values too big'
  errors=$(ffmpeg -nostdin -v error -i "$1" -f null - 2>&1)
  if [ "$(grep -cE "$boundary" <<< "$errors")" -le 2 ]; then
    errors=$(grep -vE "$boundary|Error while decoding MPEG audio frame" <<< "$errors")
  fi
  printf '%s' "$errors"
}
