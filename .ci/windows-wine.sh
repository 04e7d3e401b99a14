#!/usr/bin/env bash
# The Windows build, tested under Wine against the device simulator.
#
# Cross-builds the Windows program and its tests with mingw-w64
# (scripts/build-windows.sh, build-win-gui; the MP3 check's libmpg123 comes from
# scripts/build-windows-deps.sh, build-win-deps), takes the Linux device
# simulator of the plain build (.ci/linux-simulator.sh), makes a throw-away Wine
# prefix, starts the simulator on a pseudo-terminal, maps it to COM5,
# registers it as a ports-class device so that SetupAPI lists it, and runs the
# Windows test executable under Wine, then vx40ctl.exe (--version, ports, a
# phone list written and read back, and gong-info on an MP3 that lame made
# from a generated tone and on a file that is no MP3), and vx40ctl.exe on
# network ports: Debian's ser2net on the Linux side, on 127.0.0.1 in front of
# a second simulator, reached as rfc2217:// and socket:// through Winsock (a
# list written and read back each way, and a closed port's refusal). The
# test's exit code is this script's; a vx40ctl failure after passing tests
# makes it 1.
#
# Run as root on Debian from the repository (any working directory):
#   .ci/windows-wine.sh
# Environment: JOBS (default 2), VX40_WINE_TEST_TIMEOUT seconds (default 300),
# VX40_WIN_BUILD and VX40_WIN_DEPS (the build folders, see scripts/build-windows.sh).

set -euo pipefail

started=$(date +%s)
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${JOBS:-2}
test_timeout=${VX40_WINE_TEST_TIMEOUT:-300}

step() { printf '\n== %s (%ss)\n' "$*" "$(( $(date +%s) - started ))"; }

# ---------------------------------------------------------------------------
step "packages"
packages=(cmake make g++ juce-modules-source googletest
          g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 lame python3 ser2net)
export DEBIAN_FRONTEND=noninteractive
ser2net_was_there=0
dpkg-query -W -f='${Status}' ser2net 2>/dev/null | grep -q "install ok installed" && ser2net_was_there=1
if ! apt-get install -y -q --no-install-recommends "${packages[@]}" >/tmp/vx40-wine-apt.log 2>&1; then
    apt-get update -q >>/tmp/vx40-wine-apt.log 2>&1
    apt-get install -y -q --no-install-recommends "${packages[@]}" >>/tmp/vx40-wine-apt.log 2>&1 \
        || { cat /tmp/vx40-wine-apt.log; exit 1; }
fi
# This script starts a ser2net of its own on loopback ports. Debian's service
# (as root, on ports 2000-3001 for ttyS0 and ttyS1) goes off when it came in
# just now, as scripts/install-deps.sh --test does it.
if [[ $ser2net_was_there -eq 0 ]]; then
    if [[ -d /run/systemd/system ]]; then
        systemctl disable --now ser2net >/dev/null 2>&1 || true
    else
        service ser2net stop >/dev/null 2>&1 || true
    fi
fi

# ---------------------------------------------------------------------------
step "Windows build (scripts/build-windows.sh, build-win-gui)"
# One cross build serves both Windows steps: this one runs its tests and
# vx40ctl.exe, the next one packs its window into the installer.
JOBS=$jobs "$repo/scripts/build-windows.sh"
win_build=$(realpath -m "${VX40_WIN_BUILD:-$repo/build-win-gui}")
test_exe="$win_build/tests/windows/vx40_windows_tests.exe"
ctl_exe="$win_build/src/vx40ctl.exe"
[[ -f "$test_exe" && -f "$ctl_exe" ]] || { echo "the Windows build made no $test_exe or $ctl_exe"; exit 1; }

step "simulator"
simulator=$(JOBS=$jobs "$repo/.ci/linux-simulator.sh")

# ---------------------------------------------------------------------------
work=$(mktemp -d /tmp/vx40-wine.XXXXXX)
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
sim_pid=""
net_sim_pid=""
ser2net_pid=""

# The wineserver goes first: it holds the pseudo-terminal, and closing the
# simulator's end under it would hang it up (SIGHUP makes it dump its objects).
stop_wine_and_simulator()
{
    if [[ -d "$WINEPREFIX" ]]; then
        wineserver -k >/dev/null 2>&1 || true
        wineserver -w >/dev/null 2>&1 || true
    fi
    if [[ -n "$sim_pid" ]] && kill -0 "$sim_pid" 2>/dev/null; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    sim_pid=""
    for pid in "$ser2net_pid" "$net_sim_pid"; do
        if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    ser2net_pid=""
    net_sim_pid=""
}

cleanup()
{
    stop_wine_and_simulator
    rm -rf "$work"
}
trap cleanup EXIT

step "Wine prefix ($WINEPREFIX)"
wine wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; exit 1; }

step "simulator on a pseudo-terminal"
mkdir -p "$work/device-files"
"$simulator" --dir "$work/device-files" --link "$work/vx40-port" --rate 0 >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
    [[ -L "$work/vx40-port" ]] && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.log"; exit 1; }
    sleep 0.1
done
pty=$(readlink "$work/vx40-port") || { echo "the simulator made no port"; cat "$work/sim.log"; exit 1; }
cat "$work/sim.log"

# COM5 is the simulator's pseudo-terminal.
ln -sfn "$pty" "$WINEPREFIX/dosdevices/com5"

# SetupAPI under Wine lists no ports-class devices of its own. Register the
# simulator's port, and two fixture devices the tests expect: a port whose
# name needs the "\\.\" prefix, and a device without a PortName value.
friendly_name="VX40 Simulator (COM5)"
reg_device()   # instance, friendly name, port name (empty: none)
{
    printf '[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum\\ROOT\\PORTS\\%s]\r\n' "$1"
    printf '"ClassGUID"="{4d36e978-e325-11ce-bfc1-08002be10318}"\r\n"Class"="Ports"\r\n'
    printf '"FriendlyName"="%s"\r\n\r\n' "$2"
    printf '[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum\\ROOT\\PORTS\\%s\\Device Parameters]\r\n' "$1"
    [[ -n "$3" ]] && printf '"PortName"="%s"\r\n' "$3"
    printf '\r\n'
}
{
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    reg_device 0000 "$friendly_name" COM5
    reg_device 0001 "VX40 Fixture (COM12)" COM12
    reg_device 0002 "VX40 Fixture (no PortName)" ""
} >"$work/ports.reg"
wine regedit /S "$work/ports.reg"

# Let the server that wineboot and regedit used write the registry and go,
# then keep one up for the test run (a running server makes wine start fast).
wineserver -w
wineserver -p60 >"$work/wineserver.log" 2>&1

# ---------------------------------------------------------------------------
step "tests under Wine"
set +e
VX40_TEST_PORT=COM5 \
VX40_TEST_PORT_FRIENDLY_NAME="$friendly_name" \
VX40_TEST_FIXTURE_PORTS=1 \
VX40_SIM_DIR="$work/device-files" \
    timeout --kill-after=10 "$test_timeout" wine "$test_exe"
result=$?
set -e
[[ $result -eq 124 ]] && echo "the Windows tests did not finish within ${test_timeout}s"

# ---------------------------------------------------------------------------
# vx40ctl.exe: its version, the port list from SetupAPI, and a phone list
# through standard input and output (binary: LF stays LF) on COM5.
step "vx40ctl under Wine"
ctl_failed()   { echo "vx40ctl: $*"; [[ $result -ne 0 ]] || result=1; }
ctl()          { timeout --kill-after=10 120 wine "$ctl_exe" "$@"; }

expected_version=$(sed -n 's/^project(.*VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
version=$(ctl --version) || ctl_failed "--version failed"
[[ "$version" == "$expected_version" ]] || ctl_failed "--version printed '$version', not $expected_version"

ports=$(ctl ports) || ctl_failed "ports failed"
printf '%s\n' "$ports"
grep -qF "$friendly_name"$'\t'COM5 <<<"$ports" || ctl_failed "ports does not list $friendly_name"

printf '# wine\n+49 30 1234567\r\n+49 30 7654321\n' >"$work/list.txt"
ctl write-list --port "$friendly_name" - <"$work/list.txt" || ctl_failed "write-list failed"
ctl read-list --port COM5 >"$work/list-read.txt" || ctl_failed "read-list failed"
cmp "$work/list.txt" "$work/list-read.txt" || ctl_failed "the list read back differs from the list written"

# gong-info: the MP3 check decodes with libmpg123, cross-built for Windows.
# A 1.5 s tone (440 Hz, 44.1 kHz, mono) as WAV, and lame's MP3 of it: lame
# writes its gapless header, so the MP3 decodes to exactly 1.5 s again. The
# WAV itself is the file that is no MP3. Paths go as Windows paths (Z:\...).
python3 - "$work/tone.wav" <<'EOF'
import math, struct, sys, wave
rate, seconds = 44100, 1.5
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(b"".join(struct.pack("<h", round(12000 * math.sin(2 * math.pi * 440 * i / rate)))
                           for i in range(int(rate * seconds))))
EOF
lame --quiet -b 128 "$work/tone.wav" "$work/tone.mp3"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

if info=$(ctl gong-info "$(windows_path "$work/tone.mp3")"); then
    printf '%s\n' "$info"
    grep -qx 'decodes:  yes' <<<"$info" || ctl_failed "gong-info does not say that the MP3 decodes"
    grep -qx 'duration: 1.5 s' <<<"$info" || ctl_failed "gong-info does not give the tone's 1.5 s"
    grep -qx 'format:   MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, mono' <<<"$info" \
        || ctl_failed "gong-info does not give the MP3's format"
else
    printf '%s\n' "$info"
    ctl_failed "gong-info failed on an MP3 made by lame"
fi

set +e
info=$(ctl gong-info "$(windows_path "$work/tone.wav")")
status=$?
set -e
printf '%s\n' "$info"
[[ $status -eq 1 ]] || ctl_failed "gong-info on a WAV exited with $status, not 1"
grep -q '^decodes:  no (' <<<"$info" || ctl_failed "gong-info does not say that the WAV does not decode"

# ---------------------------------------------------------------------------
# vx40ctl.exe on network ports: ser2net on the Linux side, on 127.0.0.1 only,
# in front of a simulator of its own (the first one's line is Wine's COM5).
step "vx40ctl under Wine on rfc2217:// and socket:// (ser2net on 127.0.0.1)"
mkdir -p "$work/net-device-files"
"$simulator" --dir "$work/net-device-files" --link "$work/vx40-net-port" --rate 0 >"$work/net-sim.log" 2>&1 &
net_sim_pid=$!
for _ in $(seq 100); do
    [[ -L "$work/vx40-net-port" ]] && break
    kill -0 "$net_sim_pid" 2>/dev/null || { cat "$work/net-sim.log"; exit 1; }
    sleep 0.1
done
net_pty=$(readlink "$work/vx40-net-port") || { echo "the second simulator made no port"; cat "$work/net-sim.log"; exit 1; }

# Three loopback ports the system has free: RFC 2217, raw TCP, and one that
# stays closed.
read -r telnet_port raw_port closed_port < <(python3 -c '
import socket
held = [socket.socket() for _ in range(3)]
for s in held:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in held))
')
cat >"$work/ser2net.yaml" <<EOF
%YAML 1.1
---
connection: &vx40
  accepter: telnet(rfc2217),tcp,127.0.0.1,$telnet_port
  connector: serialdev,$net_pty,115200n81,local
connection: &vx40raw
  accepter: tcp,127.0.0.1,$raw_port
  connector: serialdev,$net_pty,115200n81,local
EOF
ser2net -n -u -c "$work/ser2net.yaml" -P "$work/ser2net.pid" >"$work/ser2net.log" 2>&1 &
ser2net_pid=$!

# ser2net says nothing when it is ready: its ports take connections then.
accepting()
{
    python3 -c '
import socket, sys
try:
    socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=1).close()
except OSError:
    sys.exit(1)
' "$1"
}
for _ in $(seq 100); do
    accepting "$telnet_port" && accepting "$raw_port" && break
    kill -0 "$ser2net_pid" 2>/dev/null || { cat "$work/ser2net.log"; exit 1; }
    sleep 0.1
done
sleep 0.1   # ser2net frees the line a moment after the probe has gone

for url in "rfc2217://127.0.0.1:$telnet_port" "socket://127.0.0.1:$raw_port"; do
    printf '# through %s\n+49 30 1234567\r\n+49 40 7654321\n' "$url" >"$work/net-list.txt"
    ctl write-list --port "$url" - <"$work/net-list.txt" || ctl_failed "write-list --port $url failed"
    ctl read-list --port "$url" >"$work/net-list-read.txt" || ctl_failed "read-list --port $url failed"
    if cmp "$work/net-list.txt" "$work/net-list-read.txt"; then
        echo "$url: the list went to the device and came back the same"
    else
        ctl_failed "the list read back through $url differs from the list written"
    fi
done

# Winsock's refusal, named as on Linux.
set +e
refused=$(ctl read-list --port "rfc2217://127.0.0.1:$closed_port" 2>&1 >/dev/null)
status=$?
set -e
refused=${refused%$'\r'}   # standard error's line ends are CR LF on Windows
printf '%s\n' "$refused"
[[ $status -eq 1 ]] || ctl_failed "read-list on a closed port exited with $status, not 1"
[[ "$refused" == "[ERROR]:Connection refused: nothing accepts connections at 127.0.0.1:$closed_port" ]] \
    || ctl_failed "a closed port's refusal reads otherwise"

stop_wine_and_simulator

printf '\nwindows-wine: exit code %s, took %ss\n' "$result" "$(( $(date +%s) - started ))"
exit "$result"
