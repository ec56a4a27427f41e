#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite
# under a private Xvfb. Prints CTest's summary; exits non-zero on any failure.
#   ./run-tests.sh [--sanitize=address|thread] [ctest arguments...]
# --sanitize=address builds into build-asan/ with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole suite; --sanitize=thread builds
# into build-tsan/ with ThreadSanitizer and runs the engine, dsp, views, scanning
# and plug-in tests and the stress test (SONDRIK_STRESS_SECONDS long, default 300).
# TEST_JOBS sets CTest's parallelism (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")"

sanitize=""
if [ $# -gt 0 ]; then
    case "$1" in
        --sanitize=address|--sanitize=thread) sanitize=${1#--sanitize=}; shift ;;
        --sanitize=*) echo "run-tests: --sanitize takes address or thread" >&2; exit 2 ;;
    esac
fi

labels=()
if [ -n "$sanitize" ]; then
    supp="$PWD/tests/sanitizers"
    export SONDRIK_SANITIZE=$sanitize
    if [ "$sanitize" = address ]; then
        export BUILD_DIR=${BUILD_DIR:-build-asan}
        export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=0:${ASAN_OPTIONS:-}"
        export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
        export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp:${UBSAN_OPTIONS:-}"
    else
        export BUILD_DIR=${BUILD_DIR:-build-tsan}
        export TSAN_OPTIONS="suppressions=$supp/tsan.supp:second_deadlock_stack=1:history_size=4:${TSAN_OPTIONS:-}"
        export SONDRIK_STRESS_SECONDS=${SONDRIK_STRESS_SECONDS:-300}
        export BUILD_TARGETS="engine_tests dsp_tests views_tests scanning_tests plugin_tests stress_tests"
        labels=(-L '^(engine|dsp|views|scanning|plugin|stress)$')
    fi
fi

./setup.sh
BUILD_DIR=${BUILD_DIR:-build}
# The cores this machine may use: nproc's, or fewer where a processor quota (cgroup) says
# so, since tests that wait on the display or on JACK slow down past their timeouts when
# many more run than there are cores.
cores() {
    local n quota="" period=""
    n=$(nproc 2>/dev/null || echo 2)
    if [ -r /sys/fs/cgroup/cpu.max ]; then
        read -r quota period < /sys/fs/cgroup/cpu.max || true
    elif [ -r /sys/fs/cgroup/cpu/cpu.cfs_quota_us ] && [ -r /sys/fs/cgroup/cpu/cpu.cfs_period_us ]; then
        quota=$(cat /sys/fs/cgroup/cpu/cpu.cfs_quota_us)
        period=$(cat /sys/fs/cgroup/cpu/cpu.cfs_period_us)
    fi
    case "$quota" in
        ''|max|-*) ;;
        *) if [ "${period:-0}" -gt 0 ]; then
               local allowed=$(( (quota + period - 1) / period ))
               [ "$allowed" -lt "$n" ] && n=$allowed
           fi ;;
    esac
    echo "$n"
}
jobs=${TEST_JOBS:-$(cores)}
status=0
tests/with-display.sh ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$jobs" "${labels[@]}" "$@" || status=$?

# The failures once more at the end, where a log that keeps only its tail still shows them.
failed_list="$BUILD_DIR/Testing/Temporary/LastTestsFailed.log"
test_log="$BUILD_DIR/Testing/Temporary/LastTest.log"
if [ "$status" -ne 0 ] && [ -r "$failed_list" ] && [ -r "$test_log" ]; then
    echo
    echo "What the failed tests said:"
    while IFS=: read -r _ name; do
        echo "--- $name"
        awk -v name="$name" 'index ($0, "\"" name "\" start time") == 1 { inside = 1; next }
                             inside && /^<end of output>/ { exit }
                             inside { print }' "$test_log" \
            | grep -E -A6 'Failure|did not start|Assertion|Sanitizer|terminate called' | head -n 40 || true
    done < "$failed_list"
fi
exit "$status"
