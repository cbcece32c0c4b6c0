#!/usr/bin/env bash
# The main job: burns the sample desktop headless, then runs the real Windows renderer under
# Wine and saves screenshots of the burn.
#
#   scripts/demo.sh [--display] [--out DIR]
#
# --display  run the renderer on your own X display ($DISPLAY) instead of a virtual 1024 x 768
#            one; it captures your desktop and switches the display mode while it runs
# --out DIR  where the frames, the GIF and the screenshots go (default: out/demo)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/out/demo
ownDisplay=0
while [[ $# -gt 0 ]]; do
    case $1 in
        --display) ownDisplay=1 ;;
        --out) out=${2:?--out needs a folder}; shift ;;
        -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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
cmake --build "$build/native" --target varnolt-burn
cmake -S "$root" -B "$build/mingw-x86_64" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-x86_64.cmake" >/dev/null
cmake --build "$build/mingw-x86_64" --target renderer host varnolt_probe

echo "== burning samples/desktop.png headless"
rm -rf "$out/frames"
"$build/native/tools/burn/varnolt-burn" --desktop "$root/samples/desktop.png" \
    --frames 600 --every 30 --out "$out/frames" --gif "$out/burn.gif"
echo "frames in $out/frames, animation in $out/burn.gif"

echo "== running Varnolt.dll under Wine"
renderer=$build/mingw-x86_64/renderer/Varnolt.dll
export VARNOLT_PROBE=$build/mingw-x86_64/e2e/varnolt_probe.exe
export VARNOLT_E2E_BUDGET=180
# shellcheck source=../e2e/lib.sh
source "$root/e2e/lib.sh"
e2e_init demo
if ((ownDisplay)); then
    export VARNOLT_WINE_DISPLAY=$DISPLAY
else
    e2e_start_xvfb 1024x768x24
    e2e_set_root_picture "$root/samples/desktop.png"
fi
shots=$out/wine
rm -rf "$shots"
mkdir -p "$shots"
e2e_run_renderer renderer "$renderer" 120
e2e_wait_window test 30 >/dev/null
for i in $(seq -w 0 15); do
    e2e_screenshot "$shots/shot-$i.png"
    sleep 1
done
e2e_key Escape
e2e_wait_exit renderer 30
echo "renderer ended with exit code $E2E_STATUS; screenshots in $shots"
[[ $E2E_STATUS == 0 ]]

echo "== the credits dialog (Varnolt.scr /c)"
saver=$E2E_DIR/saver
mkdir -p "$saver"
cp "$build/mingw-x86_64/saver/Varnolt.scr" "$renderer" "$saver/"
e2e_wine_start credits "$saver/Varnolt.scr" /c
e2e_wait_window 'Varnolt\(ScreenSaver\)' 30 >/dev/null
sleep 2
e2e_screenshot "$shots/credits.png"
e2e_probe close 'Varnolt(ScreenSaver)' >/dev/null
e2e_wait_exit credits 10
echo "credits dialog shown and closed; screenshot in $shots/credits.png"
