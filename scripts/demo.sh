#!/usr/bin/env bash
# The main job: burns the sample desktop headless, then runs the whole screen saver under Wine
# the way the system does (Varnolt.scr /s with Varnolt.dll beside it), saves screenshots of the
# burn and ends it by moving the mouse; a last screenshot shows the host's message when the
# renderer is missing. Last, the native X11 saver under a real xscreensaver daemon, and its
# settings' preview (scripts/demo-x11.sh), with screenshots in out/demo/x11/.
#
#   scripts/demo.sh [--display] [--out DIR]
#
# --display  run the saver on your own X display ($DISPLAY) instead of a virtual 1024 x 768
#            one; it captures your desktop and switches the display mode while it runs; move
#            the mouse out of the bottom-right corner to end it. Your screen-saver settings
#            and display mode are put back however the run ends. The native saver then runs
#            there as `varnolt --fullscreen` until you move the mouse
# --out DIR  where the frames, the GIF and the screenshots go (default: out/demo)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/out/demo
ownDisplay=0
while [[ $# -gt 0 ]]; do
    case $1 in
        --display) ownDisplay=1 ;;
        --out) out=${2:?--out needs a folder}; shift ;;
        -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "demo.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
    shift
done
if ((ownDisplay)) && [[ -z ${DISPLAY:-} ]]; then
    echo "demo.sh: --display needs an X display in \$DISPLAY" >&2
    exit 2
fi
build=${VARNOLT_BUILD_DIR:-$root/build}
mkdir -p "$out"
out=$(cd "$out" && pwd)

bash "$root/scripts/setup.sh"

echo "== building"
cmake -S "$root" -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/native" --target varnolt-burn varnolt x11_fixture
cmake -S "$root" -B "$build/mingw-x86_64" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-x86_64.cmake" >/dev/null
cmake --build "$build/mingw-x86_64" --target host renderer varnolt_probe

echo "== burning samples/desktop.png headless"
rm -rf "$out/frames"
"$build/native/tools/burn/varnolt-burn" --desktop "$root/samples/desktop.png" \
    --frames 600 --every 30 --out "$out/frames" --gif "$out/burn.gif"
echo "frames in $out/frames, animation in $out/burn.gif"

echo "== running Varnolt.scr /s under Wine"
export VARNOLT_PROBE=$build/mingw-x86_64/e2e/varnolt_probe.exe
export VARNOLT_HOST=$build/mingw-x86_64/saver/Varnolt.scr
export VARNOLT_RENDERER=$build/mingw-x86_64/renderer/Varnolt.dll
export VARNOLT_E2E_BUDGET=180
# shellcheck source=../e2e/lib.sh
source "$root/e2e/lib.sh"
# shellcheck source=../e2e/host_lib.sh
source "$root/e2e/host_lib.sh"
e2e_init demo
if ((ownDisplay)); then
    # Wine's exclusive mode leaves the screen saver off and, if killed, the mode switched.
    e2e_keep_x_state
    export VARNOLT_WINE_DISPLAY=$DISPLAY
    E2E_WIDTH=$(xdpyinfo | awk '/dimensions:/ {split($2, s, "x"); print s[1]}')
    E2E_HEIGHT=$(xdpyinfo | awk '/dimensions:/ {split($2, s, "x"); print s[2]}')
else
    e2e_start_xvfb 1024x768x24
    e2e_set_root_picture "$root/samples/desktop.png"
fi
host_prepare_prefix
shots=$out/wine
rm -rf "$shots"
mkdir -p "$shots"
host_install
host_start saver /s
e2e_wait_window Varnolt_Main 30 >/dev/null
e2e_wait_window test 30 >/dev/null
for i in $(seq -w 0 15); do
    e2e_screenshot "$shots/shot-$i.png"
    sleep 1
done
# A user ends the saver by moving the mouse out of the corner it was parked in.
xdotool mousemove $((E2E_WIDTH / 2)) $((E2E_HEIGHT / 2))
e2e_wait_exit saver 30
echo "the saver ended with exit code $E2E_STATUS; screenshots in $shots"
[[ $E2E_STATUS == 0 ]]

echo "== the credits dialog (Varnolt.scr /c)"
host_start credits /c
e2e_wait_window 'Varnolt\(ScreenSaver\)' 30 >/dev/null
sleep 2
e2e_screenshot "$shots/credits.png"
e2e_probe close 'Varnolt(ScreenSaver)' >/dev/null
e2e_wait_exit credits 10
echo "credits dialog shown and closed; screenshot in $shots/credits.png"

echo "== the host's message when Varnolt.dll is missing"
rm -f "$HOST_DIR/Varnolt.dll"
host_start message /s
e2e_wait_window 'Varnolt \(Screen Saver\)' 30 >/dev/null
sleep 1
e2e_screenshot "$shots/renderer-missing.png"
e2e_probe close "Varnolt (Screen Saver)"
e2e_wait_exit message 30
echo "message box in $shots/renderer-missing.png"

echo "== the native X11 saver, varnolt"
x11Display=()
((ownDisplay == 0)) || x11Display=(--display)
bash "$root/scripts/demo-x11.sh" "$build/native/x11/varnolt" "${x11Display[@]}" --out "$out/x11"
