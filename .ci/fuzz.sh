#!/usr/bin/env bash
# CI: builds the libFuzzer targets (fuzz/) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each one for a bounded time on a copy of
# its seed corpus (fuzz/corpus/<target>/), so the repository stays unchanged.
# Fails when a target crashes, leaks, trips a sanitizer or one of its checks.
#
#   .ci/fuzz.sh [build|run]   one half only (default: both); a fuzzer uses one
#                             core, so CI runs them while a build uses the other
#   FUZZ_SECONDS=30   run time per target
#   BUILD=build-fuzz  build directory
#   JOBS=2            parallel compile jobs
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive

FUZZ_SECONDS=${FUZZ_SECONDS:-30}
BUILD=${BUILD:-build-fuzz}
JOBS=${JOBS:-2}
targets=(fuzz_extract_file_text fuzz_device_jobs fuzz_cli_arguments fuzz_telnet_stream)
phase=${1:-all}
case "$phase" in
    all|build|run) ;;
    *) echo "usage: $0 [build|run]" >&2; exit 2 ;;
esac

scripts/install-deps.sh

# No port of the machine for anything started here (the CI run names a folder
# of its own already): port discovery keeps to an empty private folder.
if [ -z "${VX40_PORTS_ONLY_UNDER+set}" ]; then
    VX40_PORTS_ONLY_UNDER=$(mktemp -d "${TMPDIR:-/tmp}/vx40-fuzz-ports.XXXXXX")
    export VX40_PORTS_ONLY_UNDER
    trap 'rm -rf "$VX40_PORTS_ONLY_UNDER"' EXIT
fi

if [ "$phase" != run ]; then
    # clang and its runtime libraries (libFuzzer, the sanitizers).
    missing=()
    for p in clang libclang-rt-14-dev; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        echo "Installing: ${missing[*]}"
        $sudo apt-get update -qq
        $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi

    echo "== configure $BUILD (clang, VX40_BUILD_FUZZERS=ON)"
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DVX40_BUILD_FUZZERS=ON -DVX40_BUILD_GUI=OFF -DVX40_BUILD_TOOLS=OFF \
        -DVX40_BUILD_TESTS=OFF -DVX40_BUILD_BENCH=OFF

    echo "== build"
    cmake --build "$BUILD" -j "$JOBS" --target "${targets[@]}"
fi
[ "$phase" = build ] && exit 0

work=$(mktemp -d "${TMPDIR:-/tmp}/vx40-fuzz.XXXXXX")
failed=()
summary=()

for target in "${targets[@]}"; do
    echo "== $target for ${FUZZ_SECONDS} s"
    corpus="$work/corpus/$target"
    mkdir -p "$corpus" "$work/artifacts"
    cp fuzz/corpus/"$target"/* "$corpus"/

    extra=()
    # A target's dictionary of the words it understands, when it has one.
    if [ -f "fuzz/$target.dict" ]; then
        extra+=(-dict="fuzz/$target.dict")
    fi

    log="$work/$target.log"
    status=0
    # A memory limit far below what a device's or a server's endless bytes
    # would take if they were kept: growth shows as a failed run. The largest
    # allocation a job makes is a file's buffer (at most 64 MiB, and only as
    # its bytes arrive); AddressSanitizer's quarantine of freed memory (256 MB)
    # is part of the resident size.
    "$BUILD/fuzz/$target" "$corpus" \
        -max_total_time="$FUZZ_SECONDS" -timeout=10 -print_final_stats=1 \
        -rss_limit_mb=1024 -malloc_limit_mb=80 \
        -artifact_prefix="$work/artifacts/$target-" "${extra[@]}" >"$log" 2>&1 || status=$?

    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    units=$(ls "$corpus" | wc -l)
    line=$(printf '%-24s %12s executions  %8s exec/s  corpus %s files' "$target" "${runs:-?}" "${rate:-?}" "$units")
    summary+=("$line")
    echo "$line"

    if [ "$status" -ne 0 ]; then
        failed+=("$target")
        echo "!! $target failed (exit status $status); the end of its log:"
        tail -60 "$log"
    fi
done

echo "== fuzzing summary (${FUZZ_SECONDS} s per target)"
printf '%s\n' "${summary[@]}"

if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}. Logs, corpora and crash inputs are kept in $work"
    ls -l "$work/artifacts"
    exit 1
fi

rm -rf "$work"
