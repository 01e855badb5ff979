#!/usr/bin/env bash
# Builds everything and runs every test, one stage after the other:
#   suite  the suite (unit, integration, fuzz corpus replay, end to end) in a
#          normal build, build/
#   asan   the suite again under AddressSanitizer and UndefinedBehaviorSanitizer, build-asan/
#   tsan   the suite again under ThreadSanitizer, build-tsan/
#   fuzz   the fuzz targets (clang, libFuzzer) briefly on their corpora, build-fuzz/
#   gui    the desktop program (Qt): its window tests, its end-to-end runs
#          under Xvfb and its install layout, build-gui/
#   gui-asan  the window tests again under AddressSanitizer and
#          UndefinedBehaviorSanitizer, build-gui-asan/
# A stage that fails does not stop the later ones; the exit status is 1 when
# any failed. STAGES="suite fuzz" runs only those; FUZZ_SECONDS sets each fuzz
# target's time (30 s). With CI=true, warnings are errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# shellcheck disable=SC2206 # the names are words
stages=(${STAGES:-suite asan tsan fuzz gui gui-asan})
bash "$root/scripts/install-deps.sh" "${stages[@]}"

# Every option of every stage is given, so that nothing cached from an
# earlier configure of the same folder (by hand, or by demo.sh) carries over.
common_options=(-DAWB_WERROR="$([ "${CI:-}" = true ] && echo ON || echo OFF)")

# The end-to-end runs of the desktop program belong to the gui stage; the
# other stages build without it.
desktop_e2e='^e2e\.(desktop|accessibility)_test$'

failed_stages=()
summary=()
totals=(0 0 0) # passed failed skipped
stage_counts=""

# Adds up a ctest JUnit file: prints "passed failed skipped" (skipped takes in
# the disabled tests). A test that did not run otherwise (one whose program
# did not build) failed.
count_junit() {
  python3 - "$1" <<'EOF'
import sys
import xml.etree.ElementTree as ET
passed = failed = skipped = 0
try:
    cases = ET.parse(sys.argv[1]).getroot().iter("testcase")
except (OSError, ET.ParseError):
    cases = []
for case in cases:
    if case.find("skipped") is not None or case.get("status") == "disabled":
        skipped += 1
    elif case.get("status") == "run" and case.find("failure") is None:
        passed += 1
    else:
        failed += 1
print(passed, failed, skipped)
EOF
}

add_counts() { # passed failed skipped
  totals=($((totals[0] + $1)) $((totals[1] + $2)) $((totals[2] + $3)))
  stage_counts="$1 passed, $2 failed, $3 skipped"
}

# configure_and_build DIR TARGET... -- CMAKE_OPTION...
configure_and_build() {
  local dir=$1 targets=()
  shift
  while [ "$1" != -- ]; do targets+=("$1"); shift; done
  shift
  cmake -S "$root" -B "$dir" -G Ninja "${common_options[@]}" "$@" >/dev/null &&
    cmake --build "$dir" -j "$jobs" ${targets[@]+--target "${targets[@]}"}
}

# run_ctest DIR CTEST_OPTION...: a stage that finds no test fails.
run_ctest() {
  local dir=$1 ok=0
  shift
  rm -f "$dir/junit.xml"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --no-tests=error --timeout 600 \
    --output-junit "$dir/junit.xml" "$@") || ok=1
  # shellcheck disable=SC2046
  add_counts $(count_junit "$dir/junit.xml")
  return $ok
}

stage_suite() {
  configure_and_build "$root/build" -- -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAWB_BUILD_GUI=OFF \
    -DAWB_BUILD_TESTS=ON -DAWB_BUILD_BENCH=ON -DAWB_SANITIZE=OFF -DAWB_TSAN=OFF -DAWB_FUZZ=OFF &&
    run_ctest "$root/build" -E "$desktop_e2e"
}

stage_asan() {
  configure_and_build "$root/build-asan" -- -DCMAKE_BUILD_TYPE=Debug -DAWB_BUILD_GUI=OFF \
    -DAWB_BUILD_TESTS=ON -DAWB_BUILD_BENCH=OFF -DAWB_SANITIZE=ON -DAWB_TSAN=OFF -DAWB_FUZZ=OFF &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      run_ctest "$root/build-asan" -E "$desktop_e2e"
}

# The end-to-end scripts run the programs of the build they are given, so
# here they run the recorder under ThreadSanitizer against the real peers.
stage_tsan() {
  configure_and_build "$root/build-tsan" -- -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAWB_BUILD_GUI=OFF \
    -DAWB_BUILD_TESTS=ON -DAWB_BUILD_BENCH=OFF -DAWB_SANITIZE=OFF -DAWB_TSAN=ON -DAWB_FUZZ=OFF &&
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest "$root/build-tsan" -E "$desktop_e2e"
}

# The desktop program and what tests it. The unit tests and the other
# end-to-end tests are the suite's; of the benchmarks only the desktop's are
# built, so that they keep compiling.
gui_targets() {
  local source
  echo airwavebottler airwavebottler-cli bare_qt settings_dialog_bench station_pane_bench
  for source in "$root"/tests/gui/*_test.cpp; do basename "$source" .cpp; done
}
gui_tests='^(gui\..+|e2e\.(desktop|accessibility|install)_test)$'

# The window tests set the offscreen platform themselves; desktop_test.sh
# and accessibility_test.sh each start an X server (Xvfb) and a session bus
# of their own.
stage_gui() {
  # shellcheck disable=SC2046
  configure_and_build "$root/build-gui" $(gui_targets) -- -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAWB_BUILD_GUI=ON \
    -DAWB_BUILD_TESTS=ON -DAWB_BUILD_BENCH=ON -DAWB_SANITIZE=OFF -DAWB_TSAN=OFF -DAWB_FUZZ=OFF &&
    run_ctest "$root/build-gui" -R "$gui_tests"
}

# The windows under the sanitizers: what they catch there is a window or
# worker used after it was freed. Leaks are not looked for: Qt, its
# platform plugin, fontconfig and Chromium keep allocations until the end by
# design, and a suppression by library would hide ours as well, since a
# library of Qt is on the stack of everything a window allocates in an event
# handler. The core's leaks are the asan stage's. Chromium (in Qt WebEngine)
# deletes objects through a base of another size, which ASan would report.
stage_gui-asan() {
  local targets=(airwavebottler) source
  for source in "$root"/tests/gui/*_test.cpp; do targets+=("$(basename "$source" .cpp)"); done
  configure_and_build "$root/build-gui-asan" "${targets[@]}" -- -DCMAKE_BUILD_TYPE=Debug -DAWB_BUILD_GUI=ON \
    -DAWB_BUILD_TESTS=ON -DAWB_BUILD_BENCH=OFF -DAWB_SANITIZE=ON -DAWB_TSAN=OFF -DAWB_FUZZ=OFF &&
    ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest "$root/build-gui-asan" -L gui
}

stage_fuzz() {
  local fuzzers=() source fuzzer corpus work passed=0 failed=0
  for source in "$root"/fuzz/*_fuzz.cpp; do fuzzers+=("$(basename "$source" .cpp)"); done
  CXX=clang++ configure_and_build "$root/build-fuzz" "${fuzzers[@]}" -- -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DAWB_BUILD_GUI=OFF -DAWB_BUILD_TESTS=OFF -DAWB_BUILD_BENCH=OFF -DAWB_SANITIZE=ON -DAWB_TSAN=OFF -DAWB_FUZZ=ON || return 1
  for fuzzer in "${fuzzers[@]}"; do
    corpus="$root/fuzz/corpus/${fuzzer%_fuzz}"
    work=$(mktemp -d)
    # New inputs go to a scratch folder; the kept corpus is read only. A crash
    # leaves its input in the scratch folder: copy it into the corpus.
    if (cd "$work" && "$root/build-fuzz/bin/$fuzzer" -max_total_time="${FUZZ_SECONDS:-30}" \
      -print_final_stats=1 "$work" "$corpus" >"$work/log" 2>&1); then
      passed=$((passed + 1))
      echo "$fuzzer: $(grep -E '^stat::number_of_executed_units' "$work/log" | awk '{print $2}') runs," \
        "$(grep -E '^#[0-9]+.*DONE' "$work/log" | grep -oE 'cov: [0-9]+'), no failure"
      rm -rf "$work"
    else
      failed=$((failed + 1))
      tail -40 "$work/log"
      echo "$fuzzer: FAILED; the failing input is in $work"
    fi
  done
  add_counts "$passed" "$failed" 0
  [ "$failed" = 0 ]
}

run_stage() {
  local stage=$1 start=$SECONDS result=ok
  stage_counts="did not build"
  echo "== Stage $stage"
  if ! "stage_$stage"; then
    failed_stages+=("$stage")
    result=FAILED
    # A build that failed counts as one failed test.
    if [ "$stage_counts" = "did not build" ]; then totals[1]=$((totals[1] + 1)); fi
  fi
  summary+=("$(printf '%-8s %-6s %3dm%02ds  %s' "$stage" "$result" $(((SECONDS - start) / 60)) \
    $(((SECONDS - start) % 60)) "$stage_counts")")
}

for stage in "${stages[@]}"; do
  run_stage "$stage"
done

echo "== Summary"
printf '%s\n' "${summary[@]}"
echo "Total: ${totals[0]} passed, ${totals[1]} failed, ${totals[2]} skipped"
[ ${#failed_stages[@]} = 0 ]
