#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the configurator.
set -euo pipefail

packages=(
    build-essential cmake pkg-config lld
    juce-modules-source
    libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev
    libmpg123-dev libasound2-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libxrender-dev
    libgtest-dev lame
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
