#!/usr/bin/env bash
# Builds the program and records the built-in demo station for a while into
# ./recordings: songs split at each title, tagged, with a song list and a playlist.
# It builds in build-demo/, apart from the test builds, with every option given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --runtime-only
cmake -S "$root" -B "$root/build-demo" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DAWB_BUILD_TESTS=OFF -DAWB_BUILD_BENCH=OFF -DAWB_BUILD_GUI=OFF \
  -DAWB_SANITIZE=OFF -DAWB_TSAN=OFF -DAWB_FUZZ=OFF -DAWB_WERROR=OFF >/dev/null
cmake --build "$root/build-demo" --target airwavebottler-cli
"$root/build-demo/bin/airwavebottler-cli" demo --for "${DEMO_SECONDS:-40}"
echo
echo "Recorded into $(pwd)/recordings:"
ls -l recordings
