#!/usr/bin/env bash
# The Windows program tried as a Windows user would, under Wine.
#
# Builds the window, vx40ctl and the installer (scripts/build-windows.sh
# --installer, build-win-gui, which the previous step built already), takes the
# Linux device simulator of the plain build (.ci/linux-simulator.sh), makes a
# throw-away Wine prefix on an Xvfb display of its own, installs the program
# silently, serves the simulator on COM5 (registered as the ports-class device
# "VX40 AT PORT (COM5)" between two other ports),
# starts the INSTALLED program and drives it with xdotool:
#   - Read: the simulator's command log must show the list read from COM5,
#     which also proves the "AT PORT" port was preselected (the first port in
#     the list is another one);
#   - Write + "Yes": the device's list must come back byte for byte (so the
#     editor held the list that was read);
#   - a gong of a few KB typed into the gong field as a Windows path, Write +
#     "Yes": the device's gong.mp3 must be that file;
#   - the gong path field's play icon, then the preview's "Play the device's
#     gong": the device must see gong.mp3 read, and no file is saved;
# then runs the installed vx40ctl.exe read-list on COM5 and compares its output
# with the device's file, and uninstalls silently. Screenshots go to
# build-win-gui/wine-screens/ (after-read.png, after-gong.png, ...).
#
# Run as root on Debian from the repository (any working directory):
#   .ci/windows-app.sh
# Environment: JOBS (default 2).

set -euo pipefail

started=$(date +%s)
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${JOBS:-2}
build="$repo/build-win-gui"
screens="$build/wine-screens"
version=$(sed -n 's/^project(.*VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
product="Orvek VX40 Configurator"

step() { printf '\n== %s (%ss)\n' "$*" "$(( $(date +%s) - started ))"; }
fail() { echo "windows-app: FAILED: $*" >&2; exit 1; }

# ---------------------------------------------------------------------------
step "packages"
packages=(wine wine64 xvfb xdotool imagemagick icoutils nsis)
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y -q --no-install-recommends "${packages[@]}" >/tmp/vx40-winapp-apt.log 2>&1; then
    apt-get update -q >>/tmp/vx40-winapp-apt.log 2>&1
    apt-get install -y -q --no-install-recommends "${packages[@]}" >>/tmp/vx40-winapp-apt.log 2>&1 \
        || { cat /tmp/vx40-winapp-apt.log; exit 1; }
fi

step "Windows build and installer (scripts/build-windows.sh --installer)"
JOBS=$jobs "$repo/scripts/build-windows.sh" --installer
installer="$build/vx40-configurator-$version-win64.exe"
[[ -f "$installer" ]] || fail "no installer $installer"
built_start=$(date +%s)

step "simulator"
simulator=$(JOBS=$jobs "$repo/.ci/linux-simulator.sh")

# ---------------------------------------------------------------------------
work=$(mktemp -d /tmp/vx40-winapp.XXXXXX)
rm -rf "$screens"
mkdir -p "$screens" "$work/home"
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko prompts, no Linux menu entries for the Start menu.
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
       XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/xdg-runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
sim_pid="" xvfb_pid="" app_pid=""

# The wineserver goes first: it holds the pseudo-terminal, and closing the
# simulator's end under it would hang it up. wineserver -w waits for every
# program of the prefix, so it gets a time limit.
cleanup()
{
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
    if [[ -d "$WINEPREFIX" ]]; then
        wineserver -k >/dev/null 2>&1 || true
        timeout 20 wineserver -w >/dev/null 2>&1 || true
    fi
    for pid in "$sim_pid" "$xvfb_pid"; do
        if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

# ---------------------------------------------------------------------------
step "Xvfb display of our own"
display=""
for n in $(seq 90 140); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    display=":$n"; break
done
[[ -n "$display" ]] || fail "no free X display number"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X${display#:} ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
    sleep 0.1
done
export DISPLAY="$display"
echo "DISPLAY=$DISPLAY"

# The whole screen as build-win-gui/wine-screens/NAME.png. ImageMagick's import
# reads each window: "xwd -root" shows JUCE's alert boxes (layered windows
# under Wine, with a colormap of their own) as black rectangles on Xvfb.
shot()   # name
{
    /usr/bin/import -display "$DISPLAY" -window root "png:$screens/$1.png"
}

step "Wine prefix ($WINEPREFIX)"
# The first start of a fresh prefix has been seen to fail once; try twice.
wine wineboot --init >"$work/wineboot.log" 2>&1 \
    || { sleep 2; wine wineboot --init >>"$work/wineboot.log" 2>&1; } \
    || { cat "$work/wineboot.log"; fail "wineboot"; }
# Without a window manager Wine waits for its answer whenever a window closes
# (seconds per popup); unmanaged windows do without (Wine draws the title bar).
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null

# ---------------------------------------------------------------------------
step "simulator on a pseudo-terminal, COM5"
device="$work/device-files"
mkdir -p "$device"
cp "$repo/tools/sample-device/phone_numbers.txt" "$repo/tools/sample-device/gong.mp3" "$device/"
cp "$device/phone_numbers.txt" "$work/list-before.txt"
"$simulator" --dir "$device" --link "$work/vx40-port" --rate 0 --log "$work/commands.log" >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
    [[ -L "$work/vx40-port" ]] && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.log"; fail "the simulator stopped"; }
    sleep 0.1
done
pty=$(readlink "$work/vx40-port") || { cat "$work/sim.log"; fail "the simulator made no port"; }
ln -sfn "$pty" "$WINEPREFIX/dosdevices/com5"

# SetupAPI under Wine lists no ports-class devices of its own. The simulator
# is "VX40 AT PORT (COM5)", registered between two ports that sort and
# enumerate before and after it, so only the "AT PORT" preselection picks it.
at_port_name="VX40 AT PORT (COM5)"
reg_device()   # instance, friendly name, port name
{
    printf '[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum\\ROOT\\PORTS\\%s]\r\n' "$1"
    printf '"ClassGUID"="{4d36e978-e325-11ce-bfc1-08002be10318}"\r\n"Class"="Ports"\r\n'
    printf '"FriendlyName"="%s"\r\n\r\n' "$2"
    printf '[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum\\ROOT\\PORTS\\%s\\Device Parameters]\r\n' "$1"
    printf '"PortName"="%s"\r\n\r\n' "$3"
}
{
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    reg_device 0000 "Communications Port (COM1)" COM1
    reg_device 0001 "$at_port_name" COM5
    reg_device 0002 "USB Serial Device (COM7)" COM7
} >"$work/ports.reg"
wine regedit /S "$work/ports.reg"

# ---------------------------------------------------------------------------
step "install ($(basename "$installer") /S)"
timeout 120 wine "$installer" /S || fail "the installer failed"
install_dir="$WINEPREFIX/drive_c/Program Files/$product"
for f in vx40-configurator.exe LICENSE.txt Uninstall.exe; do
    [[ -f "$install_dir/$f" ]] || fail "the installer left no $f in $install_dir"
done
have_ctl=0
[[ -f "$build/src/vx40ctl.exe" ]] && have_ctl=1
if ((have_ctl)); then
    [[ -f "$install_dir/vx40ctl.exe" ]] || fail "the installer left no vx40ctl.exe in $install_dir"
fi
cmp "$install_dir/vx40-configurator.exe" "$(find "$build/src/vx40_configurator_artefacts" -name vx40-configurator.exe | head -1)" \
    || fail "the installed program is not the one built"
shortcut=$(find "$WINEPREFIX/drive_c" -path "*Start Menu/Programs/$product/$product.lnk" | head -1)
[[ -n "$shortcut" ]] || fail "no Start-menu entry \"$product\""
find "$(dirname "$shortcut")" -name Uninstall.lnk | grep -q . || fail "no Start-menu entry for the uninstaller"
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
wine reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 || fail "no uninstall entry $uninstall_key"
# The program's resources as Explorer shows them: an icon, and the version
# information with the product name and version.
wrestool -l "$install_dir/vx40-configurator.exe" | grep -q 'type=group_icon' || fail "the program has no icon"
version_info=$(wrestool -x --raw --type=16 "$install_dir/vx40-configurator.exe" | strings -el)
value_of() { awk -v key="$1" 'previous == key { print; exit } { previous = $0 }' <<<"$version_info"; }
[[ "$(value_of ProductName)" == "$product" && "$(value_of ProductVersion)" == "$version" \
   && "$(value_of FileVersion)" == "$version" ]] \
    || fail "the program's version information is not \"$product\" $version: $(tr '\n' ' ' <<<"$version_info")"
echo "installed: $(ls "$install_dir" | tr '\n' ' ')"
echo "version information: $(value_of ProductName) $(value_of ProductVersion), icon: $(wrestool -l "$install_dir/vx40-configurator.exe" | grep -c 'type=icon ') sizes"
echo "Start menu: ${shortcut#"$WINEPREFIX/drive_c/"}"
wineserver -w

# A running server makes every later start fast.
wineserver -p60 >/dev/null 2>&1

# ---------------------------------------------------------------------------
step "start the installed program"
wine "C:\\Program Files\\$product\\vx40-configurator.exe" >"$work/app.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name "^$product $version\$" 2>/dev/null | head -1 || true)
    [[ -n "$window" ]] && break
    kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log"; fail "the program ended at start"; }
    sleep 0.2
done
[[ -n "$window" ]] || { cat "$work/app.log"; fail "no window \"$product $version\" within 30 s"; }
sleep 1.5

# The client area is 640 x 444: the menu bar (24 high) over the window
# content (MainContentComponent, 640 x 420). The X window also has the frame
# that Wine draws: equal borders left, right and below, the title bar above.
# Every position below is in the content's own coordinates, as the window
# tests have them: the origin is under the menu bar.
menu_bar=24
content_w=640 content_h=$(( 420 + menu_bar ))
eval "$(xdotool getwindowgeometry --shell "$window")"
border=$(( (WIDTH - content_w) / 2 ))
title=$(( HEIGHT - content_h - border ))
((border >= 0 && border < 20 && title > 0 && title < 60)) \
    || fail "unexpected window size ${WIDTH}x${HEIGHT} for a ${content_w}x${content_h} client area"
origin_x=$(( X + border )) origin_y=$(( Y + title + menu_bar ))
echo "window $window at $X,$Y ${WIDTH}x${HEIGHT}; content below the menu bar at $origin_x,$origin_y"

click()   # x y in the content
{
    xdotool mousemove "$(( origin_x + $1 ))" "$(( origin_y + $2 ))"
    sleep 0.4
    xdotool click 1
}

# JUCE's "Confirm Overwrite" box is a window of its own; press its "Yes".
answer_yes()
{
    local box="" _
    for _ in $(seq 50); do
        box=$(xdotool search --onlyvisible --name '^Confirm Overwrite$' 2>/dev/null | head -1 || true)
        [[ -n "$box" ]] && break
        sleep 0.2
    done
    [[ -n "$box" ]] || { shot no-confirm-box; fail "no \"Confirm Overwrite\" box ($screens/no-confirm-box.png)"; }
    sleep 0.5
    shot "confirm-$1"
    eval "$(xdotool getwindowgeometry --shell "$box")"
    # "Yes" is the left one of the two buttons centred at the bottom of the box.
    xdotool mousemove "$(( X + WIDTH / 2 - yes_from_centre ))" "$(( Y + HEIGHT - yes_from_bottom ))"
    sleep 0.4
    xdotool click 1
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name '^Confirm Overwrite$' >/dev/null 2>&1 || return 0
        sleep 0.2
    done
    shot confirm-still-open
    fail "the \"Confirm Overwrite\" box did not close after \"Yes\" ($screens/confirm-still-open.png)"
}
# JUCE's AlertWindow centres its buttons (equal widths) at the bottom.
yes_from_centre=38 yes_from_bottom=39

wait_for_log()   # line count: waits until the simulator has logged that many lines
{
    local _
    for _ in $(seq 150); do
        (( $(wc -l <"$work/commands.log" 2>/dev/null || echo 0) >= $1 )) && return 0
        sleep 0.2
    done
    return 1
}

shot started
: >"$work/commands.log"

# ---------------------------------------------------------------------------
step "Read (the phone-number list)"
click 48 52          # Read
wait_for_log 3 || true
sleep 1.5            # the list into the editor, the status line
shot after-read
printf 'device saw:\n'; sed 's/^/  /' "$work/commands.log"
expect_commands()   # the simulator's command log must be exactly these lines
{
    local expected
    expected=$(printf '%s\n' "$@")
    [[ "$(tr -d '\r' <"$work/commands.log")" == "$expected" ]] \
        || fail "the device saw other commands than: $(tr '\n' ' ' <<<"$expected")"
}
expect_commands 'AT+FSOPEN=phone_numbers.txt,2' 'AT+FSREAD=1' 'AT+FSCLOSE=1'

# The window must show the list: the phone-list editor (client area 8,72,
# 624 x 284) looks different after Read than at the start. Under Wine this
# fails when the window is not repainted after its first paint.
editor_pixels()   # screenshot name -> the editor's part of it
{
    /usr/bin/convert "$screens/$1.png" -crop "624x284+$(( origin_x + 8 ))+$(( origin_y + 72 ))" +repage "$work/editor-$1.png"
}
editor_pixels started
editor_pixels after-read
changed=$(/usr/bin/compare -metric AE "$work/editor-started.png" "$work/editor-after-read.png" null: 2>&1 || true)
echo "the editor's pixels that changed with Read: $changed"
[[ "$changed" =~ ^[0-9]+$ ]] && (( changed > 500 )) \
    || fail "the window does not show the list read ($screens/after-read.png)"
: >"$work/commands.log"

step "Write the list back (Write, Yes)"
click 136 52         # Write
answer_yes list
wait_for_log 3 || true
sleep 1.5
shot after-list-write
printf 'device saw:\n'; sed 's/^/  /' "$work/commands.log"
cmp "$work/list-before.txt" "$device/phone_numbers.txt" \
    || fail "the list written back differs from the list read: the editor did not hold it"
grep -q '^AT+FSWRITE' "$work/commands.log" || fail "the device saw no AT+FSWRITE"
: >"$work/commands.log"

# The file dialogs are Windows' own (Wine's comdlg32 here): type the path into
# their "File name" field, near the bottom right, and press Return.
file_dialog()   # title, Windows path, screenshot name
{
    local dialog="" _
    for _ in $(seq 50); do
        dialog=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
        [[ -n "$dialog" ]] && break
        sleep 0.2
    done
    [[ -n "$dialog" ]] || { shot no-file-dialog; fail "no file dialog \"$1\" ($screens/no-file-dialog.png)"; }
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove "$(( X + WIDTH - 300 ))" "$(( Y + HEIGHT - 50 ))"
    sleep 0.3
    xdotool click 1
    # (A Windows edit field has no Ctrl+A: select what it offers by keys.)
    xdotool key End shift+Home BackSpace
    xdotool type --delay 20 "$2"
    sleep 0.3
    shot "dialog-$3"
    xdotool key Return
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.2
    done
    fail "the file dialog \"$1\" did not close"
}

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

write_gong_and_check()   # local file: Write, "Yes", the device's gong.mp3 must be that file
{
    click 592 376        # the gong panel's Write
    answer_yes gong
    wait_for_log 3 || true
    for _ in $(seq 50); do cmp -s "$1" "$device/gong.mp3" && break; sleep 0.2; done
    sleep 1.5
    printf 'device saw:\n'; sed 's/^/  /' "$work/commands.log"
    cmp "$1" "$device/gong.mp3" || fail "the device's gong.mp3 is not $(windows_path "$1")"
    grep -q '^AT+FSOPEN=gong.mp3,' "$work/commands.log" || fail "the device saw no AT+FSOPEN=gong.mp3"
    echo "gong.mp3 on the device: $(stat -c %s "$device/gong.mp3") bytes, as sent"
    : >"$work/commands.log"
}

make_gong()   # file: 4 KB of every kind of byte in an ID3v2 tag, then the sample gong's frames
{
    # The tag keeps the file a good MP3 (no "Not an MP3 File" question), and
    # its random bytes make each file differ from the device's gong.
    { printf 'ID3\003\000\000\000\000\040\000'; head -c 4096 /dev/urandom; cat "$repo/tools/sample-device/gong.mp3"; } >"$1"
    cmp -s "$1" "$device/gong.mp3" && fail "the test gong equals the device's"
    return 0
}

step "Write a gong typed into the gong field (Z:...)"
gong_typed="$work/gong-typed.mp3"
make_gong "$gong_typed"
click 277 376        # the gong panel's file field
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 20 "$(windows_path "$gong_typed")"
sleep 0.5
shot gong-path
write_gong_and_check "$gong_typed"
shot after-gong

step "Write a gong chosen with Browse (the Windows file dialog)"
gong_browsed="$work/gong-browsed.mp3"
make_gong "$gong_browsed"
click 504 376        # the gong panel's Browse
file_dialog "Select a file to open..." "$(windows_path "$gong_browsed")" open
sleep 0.5
write_gong_and_check "$gong_browsed"

step "Save the device's gong (Ctrl+Shift+Alt+R, the Windows save dialog)"
saved="$work/saved-gong.mp3"
click 320 200        # into the phone list, so that the window has the keyboard
# Alt goes down first: Xvfb's keymap turns Alt pressed after Shift into Meta,
# which Wine does not pass on as Alt (a Windows keyboard has no such order).
xdotool key alt+ctrl+shift+r
file_dialog "Save gong file..." "$(windows_path "$saved")" save
for _ in $(seq 100); do [[ -f "$saved" ]] && cmp -s "$saved" "$device/gong.mp3" && break; sleep 0.2; done
sleep 1
shot after-save
printf 'device saw:\n'; sed 's/^/  /' "$work/commands.log"
cmp "$device/gong.mp3" "$saved" || fail "the saved gong is not the device's gong.mp3"
grep -qx 'AT+FSOPEN=gong.mp3,2' <(tr -d '\r' <"$work/commands.log") || fail "the device saw no AT+FSOPEN=gong.mp3,2"
echo "saved the device's gong.mp3 as $(windows_path "$saved") ($(stat -c %s "$saved") bytes)"

step "The gong preview: its play icon, the device's gong read into it"
# The play icon sits inside the right end of the gong path field; the preview
# opens over the window (not a window of its own). Its "Play the device's
# gong" reads gong.mp3 into memory: the device sees the read, nothing is saved.
: >"$work/commands.log"
before_preview=$(find "$work" -maxdepth 1 -name '*.mp3' | wc -l)
click 445 376        # the play icon
sleep 2
shot preview-local
click 345 330        # "Play the device's gong"
wait_for_log 3 || true
sleep 3
shot preview-device
printf 'device saw:\n'; sed 's/^/  /' "$work/commands.log"
grep -qx 'AT+FSOPEN=gong.mp3,2' <(tr -d '\r' <"$work/commands.log") \
    || fail "the preview's \"Play the device's gong\" did not read gong.mp3 ($screens/preview-device.png)"
(( $(find "$work" -maxdepth 1 -name '*.mp3' | wc -l) == before_preview )) || fail "the preview saved a file"
xdotool key Escape   # closes the preview
sleep 1

kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""

# ---------------------------------------------------------------------------
if ((have_ctl)); then
    step "vx40ctl.exe read-list --port COM5 (installed)"
    timeout 120 wine "C:\\Program Files\\$product\\vx40ctl.exe" read-list --port COM5 >"$work/ctl-list.txt" \
        || fail "vx40ctl read-list failed"
    cmp "$device/phone_numbers.txt" "$work/ctl-list.txt" || fail "vx40ctl's list differs from the device's file"
    echo "vx40ctl printed the device's list ($(stat -c %s "$work/ctl-list.txt") bytes)"
else
    echo "(this tree has no vx40ctl: skipped)"
fi

# ---------------------------------------------------------------------------
step "uninstall (Uninstall.exe /S)"
# The uninstaller copies itself away and returns at once: wait for it. CPack's
# uninstaller removes the uninstall entry and the program folder first and the
# Start-menu entry after them, so a check right after the folder went can
# still see the entry (seen once on a loaded machine): wait for all three,
# 30 s at most.
wine "C:\\Program Files\\$product\\Uninstall.exe" /S || fail "the uninstaller failed"
uninstall_deadline=$(( $(date +%s) + 30 ))
while (( $(date +%s) < uninstall_deadline )); do
    if [[ ! -e "$install_dir" && ! -e "$shortcut" ]] && ! wine reg query "$uninstall_key" >/dev/null 2>&1; then
        break
    fi
    sleep 0.2
done
[[ ! -e "$install_dir" ]] || fail "$install_dir is still there: $(ls "$install_dir")"
[[ ! -e "$shortcut" ]] || fail "the Start-menu entry is still there"
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall entry is still registered"
echo "Program Files entry, Start-menu entry and uninstall entry are gone"

printf '\nwindows-app: passed; took %ss (build and installer %ss, under Wine %ss); screenshots in %s\n' \
    "$(( $(date +%s) - started ))" "$(( built_start - started ))" "$(( $(date +%s) - built_start ))" "${screens#"$repo"/}"
