#!/usr/bin/env bash
# Builds everything and runs every test: the suite in a normal build, the
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# fuzz targets briefly on their corpora.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$root/scripts/install-deps.sh"

status=0
run_suite() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 600) || status=1
}

echo "== Build and test"
run_suite "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== Build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DAWB_SANITIZE=ON -DAWB_BUILD_BENCH=OFF

echo "== Fuzz targets"
CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DAWB_FUZZ=ON -DAWB_SANITIZE=ON -DAWB_BUILD_TESTS=OFF -DAWB_BUILD_BENCH=OFF >/dev/null
fuzzers=()
for source in "$root"/fuzz/*_fuzz.cpp; do fuzzers+=("$(basename "$source" .cpp)"); done
cmake --build "$root/build-fuzz" -j "$jobs" --target "${fuzzers[@]}"
fuzz_passed=0
fuzz_failed=0
for fuzzer in "${fuzzers[@]}"; do
  corpus="$root/fuzz/corpus/${fuzzer%_fuzz}"
  work=$(mktemp -d)
  # New inputs go to a scratch folder; the kept corpus is read only. A crash
  # leaves its input in the scratch folder: copy it into the corpus.
  if (cd "$work" && "$root/build-fuzz/bin/$fuzzer" -max_total_time="${FUZZ_SECONDS:-30}" \
        -print_final_stats=1 "$work" "$corpus" >"$work/log" 2>&1); then
    fuzz_passed=$((fuzz_passed + 1))
    echo "$fuzzer: $(grep -E '^stat::number_of_executed_units' "$work/log" | awk '{print $2}') runs, no failure"
  else
    fuzz_failed=$((fuzz_failed + 1))
    status=1
    tail -40 "$work/log"
    echo "$fuzzer: FAILED; the failing input is in $work"
    continue
  fi
  rm -rf "$work"
done
echo "Fuzz targets without failure: $fuzz_passed of $((fuzz_passed + fuzz_failed))"

exit $status
