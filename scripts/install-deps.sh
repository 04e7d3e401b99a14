#!/usr/bin/env bash
# Installs the Debian packages needed to build and run the configurator; with
# --test also those only its tests and CI's checks need (a real ser2net for the
# network ports; bash-completion for the completion test; lintian, appstream and
# desktop-file-utils for the package's checks).
set -euo pipefail

with_tests=0
[ "${1:-}" = "--test" ] && with_tests=1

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

if [ $with_tests -eq 1 ]; then
    packages+=(ser2net unzip bash-completion lintian appstream desktop-file-utils)
fi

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

# The tests start ser2net of their own on loopback ports. Debian's service,
# which the package starts as root on ports 2000-3001 for the machine's
# ttyS0 and ttyS1, is turned off when it came in just now for the tests; a
# ser2net that was set up here before is left as it is.
if [[ " ${missing[*]} " == *" ser2net "* ]]; then
    if [ -d /run/systemd/system ]; then
        $sudo systemctl disable --now ser2net >/dev/null 2>&1 || true
    else
        $sudo service ser2net stop >/dev/null 2>&1 || true
    fi
fi
