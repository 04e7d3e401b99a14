#!/usr/bin/env bash
# Starts the configurator. Without a USB serial adapter attached it first
# starts the bundled VX40 simulator on a virtual port (preselected in the
# port list as "VX40 AT PORT (virtual)"), serving a copy of the sample device
# files in .run/device, and stops it when the window is closed.
set -euo pipefail

build_dir=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
app="$build_dir/src/vx40_configurator_artefacts/RelWithDebInfo/vx40-configurator"
sim="$build_dir/tools/sim/vx40-sim"

if compgen -G "/dev/ttyUSB*" >/dev/null || compgen -G "/dev/ttyACM*" >/dev/null || [ -n "${VX40_NO_SIMULATOR:-}" ]; then
    exec "$app"
fi

device_dir="$here/.run/device"
if [ ! -d "$device_dir" ]; then
    mkdir -p "$device_dir"
    cp "$here/tools/sample-device/phone_numbers.txt" "$here/tools/sample-device/gong.mp3" "$device_dir/"
fi

"$sim" --dir "$device_dir" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null || true' EXIT

# The simulator's port appears in the list once its link exists.
if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
    link="$XDG_RUNTIME_DIR/vx40-ports/VX40_AT_PORT"
else
    link="/tmp/vx40-ports-$(id -u)/VX40_AT_PORT"
fi
for _ in $(seq 50); do
    [ -L "$link" ] && break
    sleep 0.1
done

echo "Device simulator serving $device_dir (its files change when you write to the device)."
"$app"
