#!/usr/bin/env bash
# Builds Pellorin three ways and runs every test: a plain build, one with AddressSanitizer and
# UndefinedBehaviorSanitizer, and one with ThreadSanitizer (the GUI tests run in the plain one); then
# compiles the libraries with clang's thread-safety analysis as errors, and runs the datagram
# parser's fuzzer for a bounded time. Tests that need root, network namespaces or a
# display skip with a reason when these are missing.
#
# Most tests wait (on LANs of namespaces, on the program's timers), so they run many at a time,
# and the other builds, one after another, beside them at the lowest priority, so that a test
# gets the CPU whenever it asks. Tests that measure time or CPU (label "timed", RUN_SERIAL) run
# alone among the tests. The plain tree's tests start at once; then the address tree's timed
# tests, while the thread tree builds; then the two sanitized trees' other tests together, as one
# ctest run, which keeps the resources tests take one at a time (RESOURCE_LOCK) for one test of
# either tree; then the thread tree's timed tests. Finally no process the tests started may be
# left.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
test_jobs=$((4 * jobs))
failed=()  # the steps that failed, named once more at the end
state=$(mktemp -d)
# Every process the tests start carries this in its environment (unless a test clears it).
marker="PELLORIN_TEST_RUN=$$.$(date +%s%N)"
trap 'rm -rf "$state"' EXIT

build_priority=()  # the background builds run at the lowest: nice -n 19

build() {  # dir, extra cmake args...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  "${build_priority[@]}" cmake --build "$dir" -j"$jobs"
}

# The sanitized trees compile at -O1 with line tables only, a target's sources eight at a time
# as one (a unity build): the same checks and reports with file and line, for a quarter of the
# compile time.
sanitized=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DPELLORIN_WITH_WX=OFF
  -DPELLORIN_BENCHMARKS=OFF -DPELLORIN_PRECOMPILE_TEST_HEADERS=ON -DCMAKE_UNITY_BUILD=ON)

# The builds after the plain one, in the background in this order; each leaves its log and its
# status in $state, and the fuzzer runs as soon as it is built, for a fixed time, at the builds'
# priority too: a timed test may be running.
background_builds() {
  build_priority=(nice -n 19)
  step() {  # name, command...: its status
    local name=$1 start=$SECONDS status=0
    shift
    "$@" >"$state/$name.log" 2>&1 || status=$?
    echo "$status $((SECONDS - start))" >"$state/$name.done"
    return "$status"
  }
  step asan build build-asan -DPELLORIN_SANITIZE=address,undefined "${sanitized[@]}" || true
  step tsan build build-tsan -DPELLORIN_SANITIZE=thread "${sanitized[@]}" || true
  clang_build() {  # dir, target, cmake args...
    local dir=$1 target=$2
    shift 2
    CXX=clang++ cmake -S . -B "$dir" -G Ninja "$@" >/dev/null &&
      "${build_priority[@]}" cmake --build "$dir" -j"$jobs" --target "$target"
  }
  command -v clang++ >/dev/null || return 0
  # The lock annotations (platform/mutex.h) checked by clang: compiling the libraries is the
  # test. The analysis needs neither optimisation nor debug information.
  step thread-safety clang_build build-thread-safety pellorin_libraries -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG= -DPELLORIN_THREAD_SAFETY=ON -DPELLORIN_BENCHMARKS=OFF \
    -DCMAKE_UNITY_BUILD=ON || true
  step fuzz-build clang_build build-fuzz datagram_packet_fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELLORIN_FUZZ=ON -DPELLORIN_WITH_WX=OFF -DPELLORIN_BENCHMARKS=OFF || return 0
  mkdir -p build-fuzz/corpus
  local fuzz_dir=tests/unit/platform/netbios/nbt
  step fuzz "${build_priority[@]}" "build-fuzz/$fuzz_dir/datagram_packet_fuzz" \
    -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 build-fuzz/corpus \
    "$fuzz_dir/fuzz_seeds" || true
}

# Waits for a background step; prints its log when it failed (a build's whole log, the
# fuzzer's end) and says whether it succeeded.
await() {  # name, label
  local name=$1 label=$2 status took
  while [ ! -e "$state/$name.done" ]; do sleep 0.5; done
  read -r status took <"$state/$name.done"
  echo "=== $label: status $status, ${took} s ==="
  if [ "$status" -ne 0 ]; then
    cat "$state/$name.log"
    failed+=("$label")
    return 1
  fi
  if [ "$name" = fuzz ]; then tail -n 20 "$state/$name.log"; fi
}

runs=0
run_tests() {  # dir, label, ctest args...; the variables of the tree's sanitizer in $tree_env
  local dir=$1 label=$2 start=$SECONDS log="$state/tests-$((runs += 1)).log"
  shift 2
  echo "=== tests: $label ===" | tee "$log"
  if ! (cd "$dir" && env "$marker" $tree_env ctest --output-on-failure --timeout 300 "$@") |
    tee -a "$log"; then
    failed+=("tests: $label")
  fi
  echo "=== tests: $label: $((SECONDS - start)) s ==="
}

# The failed tests of every run, each with the end of its output, once more at the end of the
# run: a reader who sees only the end of a long log still sees what failed and why.
summarise_failures() {
  local log
  for log in "$state"/tests-*.log; do
    [ -e "$log" ] || continue
    # A failed test's result line, then its output up to the next line ctest writes itself.
    awk -v lines=25 '
      function flush(  i) {
        if (!n) return
        if (!named++) print run
        print kept[1]
        for (i = (n > lines ? n - lines : 1) + 1; i <= n; i++) print kept[i]
        n = 0
      }
      NR == 1 { run = $0 }
      / Test +#[0-9]+: / && !/ Passed +[0-9.]+ sec$/ && !/Skipped/ { flush(); kept[n = 1] = $0; next }
      /^ *Start +[0-9]+: / || / Test +#[0-9]+: / || /^[0-9]+% tests passed/ { flush(); next }
      n { kept[++n] = $0 }
      END { flush() }' "$log"
  done
}
asan_env="ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1"
tsan_env="TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1"

# What the tests left running: processes whose environment carries the marker, after a grace
# of a few seconds for those that are ending.
leftovers() {
  local file pid
  for file in $(grep -lzxF "$marker" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    echo "$pid $( { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null)"
  done
}

check_leftovers() {
  local left tries=0
  while left=$(leftovers) && [ -n "$left" ] && [ $((tries += 1)) -le 10 ]; do sleep 0.5; done
  echo "=== processes left by the tests ==="
  [ -z "$left" ] && return 0
  echo "$left"
  failed+=("processes left by the tests")
  # End them, so that they do not outlive the run.
  kill -KILL $(awk '{print $1}' <<<"$left") 2>/dev/null || true
}

build build
background_builds &
builds=$!

tree_env="" run_tests build plain -j"$test_jobs"
# The address tree's timed tests while the thread tree builds; then the two trees' other tests
# together, as one tree of tests (each sanitizer reads only its own variables); then the thread
# tree's timed tests.
mkdir -p build-sanitized
: >build-sanitized/CTestTestfile.cmake
sanitized_env=""
if await asan "build: address+undefined"; then
  tree_env=$asan_env run_tests build-asan "address+undefined, timed" -L timed -LE display
  echo "subdirs(\"$PWD/build-asan\")" >>build-sanitized/CTestTestfile.cmake
  sanitized_env="$sanitized_env $asan_env"
fi
tsan_built=0
if await tsan "build: thread"; then
  tsan_built=1
  echo "subdirs(\"$PWD/build-tsan\")" >>build-sanitized/CTestTestfile.cmake
  sanitized_env="$sanitized_env $tsan_env"
fi
if [ -n "$sanitized_env" ]; then
  tree_env=$sanitized_env run_tests build-sanitized "address+undefined and thread" \
    -j"$test_jobs" -LE "display|timed"
fi
if [ "$tsan_built" = 1 ]; then
  tree_env=$tsan_env run_tests build-tsan "thread, timed" -L timed -LE display
fi
if command -v clang++ >/dev/null; then
  await thread-safety "thread-safety analysis" || true
  if await fuzz-build "build: fuzzer"; then await fuzz "fuzzing the datagram parser" || true; fi
fi
wait $builds || true

check_leftovers
if [ ${#failed[@]} -ne 0 ]; then
  echo "=== what failed: $(IFS=';'; echo "${failed[*]}") ==="
  summarise_failures
fi
echo "=== all: $SECONDS s ==="
[ ${#failed[@]} -eq 0 ]
