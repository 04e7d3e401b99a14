#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the configurator.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    juce-modules-source
    libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev
    libmpg123-dev libasound2-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libxrender-dev
    libgtest-dev lame
    ser2net
    xvfb xauth
    zenity
    fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

# The tests start ser2net of their own on loopback ports; Debian's service
# (ports 2000-3001 in its default configuration) must not run beside them.
if dpkg-query -W -f='${Status}' ser2net 2>/dev/null | grep -q "install ok installed"; then
    if [ -d /run/systemd/system ]; then
        $sudo systemctl disable --now ser2net >/dev/null 2>&1 || true
    else
        $sudo service ser2net stop >/dev/null 2>&1 || true
    fi
fi
