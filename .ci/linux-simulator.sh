#!/usr/bin/env bash
# Prints the path of a Linux build of the device simulator for the Windows
# steps under Wine: the one `make test` built (build/tools/sim/vx40-sim) when it
# is there, else a build of the simulator alone in build-win-sim.
#
#   simulator=$(.ci/linux-simulator.sh)        (progress on standard error)
# Environment: JOBS (default 2), BUILD (default build).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
built="$repo/${BUILD:-build}/tools/sim/vx40-sim"

if [[ -x "$built" ]]; then
    echo "the simulator of ${BUILD:-build}: $built" >&2
    printf '%s\n' "$built"
    exit 0
fi

echo "building the simulator alone (build-win-sim)" >&2
cmake -S "$repo" -B "$repo/build-win-sim" \
      -DVX40_BUILD_GUI=OFF -DVX40_BUILD_TESTS=OFF -DVX40_BUILD_BENCH=OFF >&2
cmake --build "$repo/build-win-sim" --target vx40-sim -j"${JOBS:-2}" >&2
printf '%s\n' "$repo/build-win-sim/tools/sim/vx40-sim"
