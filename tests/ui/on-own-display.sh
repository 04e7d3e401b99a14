#!/usr/bin/env bash
# Runs a window test program (and its arguments) on an Xvfb of its own, so
# that several parts of the window tests run side by side without sharing a
# keyboard focus or a pointer. Xvfb picks a free display itself (-displayfd).
# The program's exit status is this script's.
set -uo pipefail

display_file=$(mktemp "${TMPDIR:-/tmp}/vx40-display.XXXXXX")
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$display_file"' EXIT

for _ in $(seq 200); do
    [[ -s "$display_file" ]] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done
[[ -s "$display_file" ]] || { echo "Xvfb gave no display within 10 s" >&2; exit 1; }

export DISPLAY=":$(head -n 1 "$display_file")"
"$@"
