#!/usr/bin/env bash
# CI: build the Debian package, check it with Debian's lintian (-I -E --pedantic:
# any error or warning fails; the informational notes left are listed with their
# reasons in packaging/linux/lintian-overrides and the README), validate its
# desktop entry and AppStream metainfo, install it into this machine with apt-get
# (so its dependencies resolve), start the installed program under Xvfb until its
# window shows, take a screenshot (build/installed.png), stop the program and
# remove the package again. Exits non-zero on any failure.
#
# The package is made from the build that `make test` made and tested (BUILD,
# default build): the same configuration, so nothing is compiled again, and the
# binaries packaged are the ones the tests ran (cpack strips them).
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive

build="${BUILD:-build}"
package=vx40-configurator
version=$(sed -n 's/^project(.*VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
title="Orvek VX40 Configurator $version"
app=/usr/bin/vx40-configurator
desktop_id=com.orvek.VX40Configurator
started=$SECONDS

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

xvfb_pid=""
keeper_pid=""
app_pid=""
installed_by_us=""
cleanup() {
    local rc=$?
    if [ -n "$app_pid" ]; then kill -9 "$app_pid" 2>/dev/null || true; fi
    if [ -n "$keeper_pid" ]; then kill "$keeper_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    if [ -n "$installed_by_us" ] && [ $rc -ne 0 ]; then
        echo "== removing $package after the failure"
        $sudo apt-get remove -y -qq "$package" >/dev/null || true
    fi
    exit $rc
}
trap cleanup EXIT

echo "== tools"
scripts/install-deps.sh
# dpkg-dev: dpkg-shlibdeps for the package's Depends; desktop-file-utils:
# desktop-file-validate; xvfb: the X server; x11-utils: xprop and xwininfo;
# imagemagick: import, for the screenshot; lintian; appstream: appstreamcli.
# Xvfb runs without an auth file here (local connections only, -nolisten tcp),
# so xauth is not needed.
tools=(dpkg-dev desktop-file-utils xvfb x11-utils imagemagick lintian appstream)
missing=()
for p in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

echo "== build ($build, as make test builds it)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 2

echo "== desktop-file-validate, appstreamcli validate"
desktop-file-validate "packaging/linux/$desktop_id.desktop"
appstreamcli validate --no-net "$build/packaging/$desktop_id.metainfo.xml"

echo "== cpack -G DEB"
rm -f "$build"/"$package"_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/"$package"_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "expected one .deb in $build, found: ${debs[*]}"
    exit 1
fi
deb="$PWD/${debs[0]}"
dpkg-deb -I "$deb"
contents=$(dpkg-deb -c "$deb")
echo "$contents"
for f in ./usr/bin/vx40-configurator ./usr/bin/vx40ctl ./usr/bin/vx40-sim \
         "./usr/share/applications/$desktop_id.desktop" \
         "./usr/share/metainfo/$desktop_id.metainfo.xml" \
         "./usr/share/icons/hicolor/scalable/apps/$desktop_id.svg" \
         ./usr/lib/udev/rules.d/70-vx40-configurator.rules \
         ./usr/share/man/man1/vx40ctl.1.gz ./usr/share/man/man1/vx40-configurator.1.gz \
         ./usr/share/man/man1/vx40-sim.1.gz \
         ./usr/share/bash-completion/completions/vx40ctl ./usr/share/zsh/vendor-completions/_vx40ctl \
         ./usr/share/fish/vendor_completions.d/vx40ctl.fish \
         "./usr/share/doc/$package/changelog.gz" "./usr/share/lintian/overrides/$package"; do
    grep -q " $f\$" <<<"$contents" || { echo "missing from the package: $f"; exit 1; }
done

echo "== lintian -I -E --pedantic"
lintian_started=$SECONDS
# --fail-on: errors and warnings fail the step; the informational (I:) and
# pedantic (P:) notes are shown, and those that stay are listed with reasons.
lintian -I -E --pedantic --fail-on error,warning "$deb" || { echo "lintian found errors or warnings"; exit 1; }
echo "lintian: $((SECONDS - lintian_started)) s"

echo "== install $(basename "$deb")"
# The same version already installed would make apt-get keep the old files.
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    $sudo apt-get remove -y -qq "$package" >/dev/null
fi
$sudo apt-get install -y -qq "$deb" >/dev/null
installed_by_us=1
dpkg -L "$package"
desktop-file-validate "/usr/share/applications/$desktop_id.desktop"
appstreamcli validate --no-net "/usr/share/metainfo/$desktop_id.metainfo.xml"
# The installed manual pages, as man reads them: no warning.
for page in vx40ctl vx40-configurator vx40-sim; do
    warnings=$(MANWIDTH=80 man --warnings -l "/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "man --warnings $page:"; echo "$warnings"; exit 1; }
done
if ldd "$app" | grep "not found"; then
    echo "the installed program misses libraries"
    exit 1
fi

echo "== start $app under Xvfb"
# Xvfb picks a free display itself (-displayfd), so this does not collide with
# other X servers on the machine.
display_file="$build/xvfb-display"
rm -f "$display_file"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$display_file" >"$build/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$build/xvfb.log"; exit 1; }
    sleep 0.1
done
[ -s "$display_file" ] || { echo "Xvfb did not start"; exit 1; }
DISPLAY=":$(cat "$display_file")"
export DISPLAY

# A bare Xvfb has no window manager. JUCE only looks up (XInternAtom with
# only_if_exists) the window manager atoms WM_PROTOCOLS, WM_DELETE_WINDOW,
# _NET_WM_PING, ... that every desktop has, and without them it creates no usable
# window. Intern them as a window manager would: xprop -set with an atom-typed
# property interns its value (one name at a time: xprop takes "A,B" as one name).
# Atoms live until the server resets, which a bare X server does when its last
# client disconnects; the xprop -spy in the background stays connected until the
# end so they are there when the program connects.
xprop -root -spy _VX40_CI_KEEPER >/dev/null 2>&1 &
keeper_pid=$!
sleep 0.5
kill -0 "$keeper_pid" || { echo "xprop could not connect to $DISPLAY"; exit 1; }
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
            _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
    xprop -root -f _VX40_CI_ATOM 32a -set _VX40_CI_ATOM "$atom"
done
xprop -root -remove _VX40_CI_ATOM

"$app" >"$build/installed-app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 300); do
    kill -0 "$app_pid" 2>/dev/null || { echo "$app exited early:"; cat "$build/installed-app.log"; exit 1; }
    window=$(xwininfo -root -tree | awk -v t="\"$title\"" 'index($0, t) { print $1; exit }')
    if [ -n "$window" ] && xwininfo -id "$window" | grep -q "Map State: IsViewable"; then
        break
    fi
    window=""
    sleep 0.1
done
[ -n "$window" ] || { echo "no window \"$title\" after 30 s"; cat "$build/installed-app.log"; exit 1; }
xwininfo -id "$window" | sed -n '2p;/Width/p;/Height/p;/Map State/p'
xprop -id "$window" WM_CLASS WM_NAME
grep -q '^StartupWMClass=Orvek VX40 Configurator$' "/usr/share/applications/$desktop_id.desktop"
xprop -id "$window" WM_CLASS | grep -q '"Orvek VX40 Configurator", "Orvek VX40 Configurator"' \
    || { echo "WM_CLASS does not match StartupWMClass of the desktop entry"; exit 1; }

# Let the first paint finish, then keep the window's picture.
sleep 2
kill -0 "$app_pid" || { echo "$app exited:"; cat "$build/installed-app.log"; exit 1; }
import -window "$window" "$build/installed.png"
echo "screenshot: $build/installed.png ($(identify -format '%wx%h' "$build/installed.png"))"

echo "== stop the program"
kill "$app_pid"
for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
    echo "no exit 5 s after SIGTERM: SIGKILL"
    kill -9 "$app_pid"
fi
wait "$app_pid" 2>/dev/null || true
app_pid=""

echo "== remove $package"
$sudo apt-get remove -y -qq "$package" >/dev/null
installed_by_us=""
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    echo "$package is still installed"
    exit 1
fi
[ ! -e "$app" ] || { echo "$app still there after the removal"; exit 1; }

echo "== package test passed in $((SECONDS - started)) s"
