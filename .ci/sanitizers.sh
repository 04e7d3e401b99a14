#!/usr/bin/env bash
# CI: the whole test suite in an AddressSanitizer + UndefinedBehaviorSanitizer
# build (gcc, -DVX40_SANITIZE=ON). Any sanitizer report aborts the test that
# triggered it, and any failed test fails this script.
#
#   .ci/sanitizers.sh [build|test]   one half only (default: both), so that CI
#                                    can build while a benchmark that mostly
#                                    sleeps runs beside, and test after it
#   BUILD=build-asan  build directory
#   JOBS=2            parallel compile jobs
#   TEST_JOBS=8       tests side by side (they mostly wait on the line; see the Makefile)
#   CMAKE_ARGS=...    further configure arguments (word-split)
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive

BUILD=${BUILD:-build-asan}
JOBS=${JOBS:-2}
phase=${1:-all}
case "$phase" in
    all|build|test) ;;
    *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac

scripts/install-deps.sh --test

start=$SECONDS

if [ "$phase" != test ]; then
    echo "== configure $BUILD (VX40_SANITIZE=ON)"
    # shellcheck disable=SC2086
    # The benchmarks are not run here (they run in the plain build): not built either.
    # -O1 -g1, as AddressSanitizer's own documentation advises: the same checks in
    # every file, reports with function names, files and lines, in half the
    # compile time of -O2 -g (JUCE's graphics module alone: 61 s instead of 145 s).
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX40_SANITIZE=ON -DVX40_BUILD_BENCH=OFF \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        ${CMAKE_ARGS:-}

    echo "== build"
    cmake --build "$BUILD" -j "$JOBS"
    echo "== sanitizers: build $((SECONDS - start)) s"
fi
[ "$phase" = build ] && exit 0
built=$SECONDS

# Leaks count as failures. The suppressions cover only one-time allocations
# made inside system libraries (see the comments in the file), never ours.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp:print_suppressions=1"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== test (ASan + UBSan, under Xvfb)"
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$BUILD" --output-on-failure -j "${TEST_JOBS:-8}" || status=$?

echo "== sanitizers: tests $((SECONDS - built)) s, ctest exit status $status"
exit "$status"
