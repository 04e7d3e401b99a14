#!/usr/bin/env bash
# The Windows program, cross-built here with Debian's mingw-w64: the
# configurator window, vx40ctl and the Windows tests, each one static .exe
# (nothing but Windows' own DLLs needed), and optionally the installer.
#
#   scripts/build-windows.sh [--installer]
#
# Makes build-win-gui/src/vx40-configurator.exe (via JUCE's artefacts folder),
# build-win-gui/src/vx40ctl.exe, build-win-gui/tests/windows/vx40_windows_tests.exe;
# with --installer also build-win-gui/vx40-configurator-<version>-win64.exe
# (cpack -G NSIS). libpng and libjpeg for Windows come from
# scripts/build-windows-deps.sh (build-win-deps, built once).
# Run as root on Debian 12 (installs what is missing with apt-get).
# Environment: JOBS (default 2), VX40_WIN_BUILD (default build-win-gui),
# VX40_WIN_DEPS (default build-win-deps).

set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${JOBS:-2}
build=$(realpath -m "${VX40_WIN_BUILD:-$repo/build-win-gui}")
deps=$(realpath -m "${VX40_WIN_DEPS:-$repo/build-win-deps}")
installer=0
for arg in "$@"; do
    case "$arg" in
        --installer) installer=1 ;;
        -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
        *) echo "unknown argument: $arg" >&2; exit 2 ;;
    esac
done

started=$(date +%s)
step() { printf '== %s (%ss)\n' "$*" "$(( $(date +%s) - started ))"; }

step "packages"
# fonts-dejavu-core: the window's typeface, embedded at build time.
packages=(cmake make juce-modules-source googletest dpkg-dev
          g++-mingw-w64-x86-64-posix libz-mingw-w64-dev librsvg2-bin fonts-dejavu-core)
((installer)) && packages+=(nsis)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    log=$(mktemp /tmp/vx40-win-apt.XXXXXX)
    { apt-get install -y -q --no-install-recommends "${missing[@]}" >"$log" 2>&1 \
      || { apt-get update -q >>"$log" 2>&1 && apt-get install -y -q --no-install-recommends "${missing[@]}" >>"$log" 2>&1; }; } \
      || { cat "$log"; rm -f "$log"; exit 1; }
    rm -f "$log"
fi

step "libpng and libjpeg for Windows ($deps)"
JOBS=$jobs "$repo/scripts/build-windows-deps.sh" "$deps"

step "configure ($build)"
mkdir -p "$build"
cmake -S "$repo" -B "$build" \
      -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release \
      -DVX40_WINDOWS_DEPS_PREFIX="$deps/prefix" \
      -DVX40_BUILD_GUI=ON -DVX40_BUILD_TOOLS=OFF -DVX40_BUILD_BENCH=OFF \
      -DVX40_PRECOMPILED_HEADERS=OFF >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }

# vx40ctl and the tests when this tree has them.
targets=(vx40_configurator)
available=$(cmake --build "$build" --target help)
for t in vx40ctl vx40_windows_tests; do
    grep -qE "^\.\.\. $t( |$)" <<<"$available" && targets+=("$t")
done

step "build ${targets[*]}"
cmake --build "$build" --target "${targets[@]}" -j"$jobs"

# Where JUCE puts the window, and a copy under the plain name beside vx40ctl.
app=$(find "$build/src/vx40_configurator_artefacts" -name 'vx40-configurator.exe' | head -1)
[[ -n "$app" ]] || { echo "vx40-configurator.exe was not built" >&2; exit 1; }
exes=("$app")
[[ -f "$build/src/vx40ctl.exe" ]] && exes+=("$build/src/vx40ctl.exe")
[[ -f "$build/tests/windows/vx40_windows_tests.exe" ]] && exes+=("$build/tests/windows/vx40_windows_tests.exe")

# Each must run from its own folder alone: only DLLs that every Windows has.
step "DLL check"
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|winspool\.drv|winmm|ws2_32|wsock32|wininet|version|shlwapi|setupapi|imm32|msvcrt|dwmapi|uxtheme|crypt32|rpcrt4|opengl32|dxgi|d2d1|dwrite|d3d11|shcore|usp10|iphlpapi|netapi32|mpr|bcrypt|uuid|api-ms-win-.*)\.dll$'
for exe in "${exes[@]}"; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    foreign=$(grep -vE "$system_dlls" <<<"$dlls" || true)
    if [[ -n "$foreign" ]]; then
        echo "$exe needs DLLs that Windows does not have: $foreign" >&2
        exit 1
    fi
    printf '%-60s %6s KB  %s\n' "${exe#"$repo"/}" "$(( $(stat -c %s "$exe") / 1024 ))" "$(tr '\n' ' ' <<<"$dlls")"
done

if ((installer)); then
    step "installer (cpack -G NSIS)"
    (cd "$build" && cpack -G NSIS >"$build/cpack-nsis.log" 2>&1) || { cat "$build/cpack-nsis.log"; exit 1; }
    ls -l "$build"/vx40-configurator-*-win64.exe
fi

step "done"
