#!/usr/bin/env bash
# Builds the program and records the built-in demo station for a while into
# ./recordings: songs split at each title, tagged, with a song list and a playlist.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --runtime-only
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAWB_BUILD_TESTS=OFF -DAWB_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build" --target airwavebottler-cli
"$root/build/bin/airwavebottler-cli" demo --for "${DEMO_SECONDS:-40}"
echo
echo "Recorded into $(pwd)/recordings:"
ls -l recordings
