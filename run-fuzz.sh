#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz/ under libFuzzer with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer into build-fuzz/, then fuzzes each for a while.
#
#   ./run-fuzz.sh [seconds per target] [target ...]    (default 30 s, every target)
#   FUZZ_RUNS=1000000 ./run-fuzz.sh 0 settings_file    (a number of inputs instead)
#
# Each target starts from its seed corpus in the repository; what it learns goes to
# build-fuzz/corpus/<target>, a failing input to build-fuzz/artifacts/<target>/.
# Prints the inputs run per target; exits non-zero on the first crash, hang,
# sanitizer report or broken property.
set -euo pipefail
cd "$(dirname "$0")"

# Only the packages: the fuzz build does not need the normal one.
./setup.sh --packages-only
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true

BUILD_DIR=build-fuzz
seconds=${1:-30}
[ $# -gt 0 ] && shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in tests/fuzz/*/; do
    name=$(basename "$d")
    [ "$name" = support ] || ! ls "$d"*.cpp >/dev/null 2>&1 || targets+=("$name")
  done
fi

# Build type "Fuzz": -O1 with line tables keeps the sanitized JUCE quick to compile
# and its reports readable.
# Undefined behaviour is recoverable only so that tests/fuzz/support/ubsan.supp can pass
# over reports inside JUCE; halt_on_error ends the run on any other.
flags="-fsanitize=address,undefined,fuzzer-no-link -fsanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Fuzz \
    -DCMAKE_C_FLAGS_FUZZ="-O1 -gline-tables-only -DNDEBUG" -DCMAKE_CXX_FLAGS_FUZZ="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DSONDRIK_FUZZ=ON -DSONDRIK_BUILD_TESTS=OFF -DSONDRIK_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" --target sondrik_fuzzers -j "${FUZZ_BUILD_JOBS:-4}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:abort_on_error=1:suppressions=$PWD/tests/fuzz/support/ubsan.supp}
if [ -n "${FUZZ_RUNS:-}" ]; then
  limit=(-runs="$FUZZ_RUNS")
else
  limit=(-max_total_time="$seconds")
fi

# libFuzzer's inputs stop at 4096 bytes unless told: the longest limit a target checks
# (the version list's 64 KiB) must be passed on both sides. Left to itself it grows the
# inputs so slowly that a minute's run never leaves a few KiB: -len_control=0 tries
# every length up to the limit from the start.
max_len=$((128 * 1024))

status=0
for t in "${targets[@]}"; do
  work="$BUILD_DIR/corpus/$t"
  artifacts="$BUILD_DIR/artifacts/$t/"
  mkdir -p "$work" "$artifacts"
  log="$BUILD_DIR/fuzz-$t.log"
  # A hang is an input that takes more than 10 s.
  if "$BUILD_DIR/tests/fuzz/fuzz_$t" "${limit[@]}" -max_len=$max_len -len_control=0 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
       -artifact_prefix="$artifacts" "$work" "tests/fuzz/$t/corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$t: ${runs:-?} inputs, no failure"
  else
    echo "$t: FAILED, see $log and $artifacts"
    tail -n 30 "$log"
    status=1
  fi
done
exit $status
