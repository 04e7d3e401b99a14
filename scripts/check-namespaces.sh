#!/usr/bin/env bash
# Prints every function or object of ours that the compiler put outside
# namespace vx40, from the object files of a build tree (default: build).
# Silent and exit 0 when there is none.
set -euo pipefail
build="${1:-build}"
found=$(find "$build" -name '*.o' -path '*CMakeFiles*' ! -path '*vx40_juce*' ! -path '*juce_*' ! -name 'BinaryData*' -print0 \
    | xargs -0 nm -C --defined-only 2>/dev/null \
    | awk '$2 ~ /^[TtDdBbRrVvWw]$/ { $1 = ""; $2 = ""; sub (/^ +/, ""); print }' \
    | grep -vE '^(vx40::|juce::|std::|testing::|__|_GLOBAL|typeinfo|vtable|VTT|construction vtable|guard variable|non-virtual thunk|virtual thunk|operator|CSWTCH|main$|LLVMFuzzer|(void|bool|char|auto|int|unsigned|long|double)(&)? (std|__gnu_cxx)::|void testing::|(int|void|bool) vx40::)' \
    | grep -vE '\[clone|^\.|^DW\.ref\.|^_ZGRN4vx40|^juce_CreateApplication\(\)$|^main\.cold$' | sort -u || true)
if [ -n "$found" ]; then
    echo "outside namespace vx40:"
    echo "$found"
    exit 1
fi
