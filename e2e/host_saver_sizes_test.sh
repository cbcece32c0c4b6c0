#!/bin/bash
# The saver on screens users have, each run ended by a mouse move that ends every process and
# gives back the screen-saver flag and the display mode: a 16-bit screen, where the renderer
# is refused 32 bits and gets 24, and its 24-bit converter draws the burn in the desktop's own
# colours; and
# single monitors of 1920 x 1080 and 2560 x 1440 in a Wine virtual desktop, where the mode
# change is real: the renderer burns the top-left 1024 x 768 of the copy, and the desktop has
# its size again after the stop.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"
source "$(dirname "$0")/renderer_lib.sh"

e2e_init host-saver-sizes

# Fire colours around the centre of the renderer's 1024 x 768.
fireShown() {
    e2e_screenshot "$shot"
    renderer_greater "$(renderer_fire_share "$shot" 400x300+312+234)" 0.01
}

wallpaperShown() {
    e2e_screenshot "$E2E_DIR/shown-$size.png"
    [[ $(compare -metric AE "$desktop" "$E2E_DIR/shown-$size.png[1024x768+0+0]" null: 2>&1) == 0 ]]
}

modeIs() {
    [[ $(e2e_probe display-mode) == "$1" ]]
}

# Runs the saver on the screen as it is and stops it; $1 is the desktop picture as the screen
# showed it before the saver, at its top-left corner; $2 the mode the renderer's switch shows
# (none: the switch is not seen from outside).
runAndStop() {
    local before=$1 rendererMode=${2:-} flagBefore modeBefore window region
    flagBefore=$(e2e_probe saver-active)
    modeBefore=$(e2e_probe display-mode)
    host_start saver /s
    window=$(e2e_wait_window Varnolt_Main 20)
    host_expect_geometry "$window" "0 0 $width $height"
    e2e_wait_window test 20 >/dev/null
    if [[ -n $rendererMode ]]; then
        e2e_poll 10 modeIs "$rendererMode" ||
            e2e_fail "the renderer's mode is $(e2e_probe display-mode), not $rendererMode"
    fi
    shot="$E2E_DIR/burn-$width.png"
    e2e_poll 20 fireShown || e2e_fail "no fire around the centre"
    # Away from the fire the first frames show the copy, moved 3 pixels right: its panel, and
    # the bottom of the top-left 1024 x 768, where a scaled copy would show what lies beyond.
    # Both stay unburnt for the first 600 frames or so, the bottom-right corner only 180.
    local expected shown
    for region in 200x120+103+80 100x60+462+690; do
        IFS='x+' read -r w h x y <<<"$region"
        expected=$(e2e_region_mean "$before" "${w}x$h+$((x - 3))+$y")
        shown=$(e2e_region_mean "$shot" "$region")
        awk -v a="$expected" -v b="$shown" -v t="$tolerance" 'BEGIN { split(a, e); split(b, s)
            for (i = 1; i <= 3; i++) if (e[i] - s[i] > t || s[i] - e[i] > t) exit 1 }' ||
            e2e_fail "the burn's copy at $region: expected $expected (each within $tolerance), got $shown"
    done
    host_stop_timed 500 300
    e2e_wait_exit saver 10
    e2e_expect_eq "host exit code" 0 "$E2E_STATUS"
    host_expect_none_left
    e2e_expect_eq "screen-saver flag after the stop" "$flagBefore" "$(e2e_probe saver-active)"
    e2e_poll 10 modeIs "$modeBefore" || true
    e2e_expect_eq "display mode after the stop" "$modeBefore" "$(e2e_probe display-mode)"
}

desktop="$E2E_DIR/desktop.png"
renderer_make_desktop "$desktop"

e2e_log "--- 1024 x 768 at 16 bits a pixel"
e2e_start_xvfb 1024x768x16
read -r width height <<<"1024 768"
host_prepare_prefix
e2e_set_root_picture "$desktop"
host_install
e2e_expect_eq "display mode" "1024 768 16" "$(e2e_probe display-mode)"
e2e_screenshot "$E2E_DIR/shown-16.png"
# Wine keeps reporting the X screen's 16 bits; its DirectDraw trace shows the renderer's mode.
export WINEDEBUG=-all,+ddraw
# Wine's 24- to 16-bit conversion may round a channel one step of the screen's 5 or 6 bits
# differently from how its capture widened it.
tolerance=8
runAndStop "$E2E_DIR/shown-16.png"
unset WINEDEBUG
e2e_expect_eq "the depths the renderer asked for" "32 24" \
    "$(sed -n 's/.*ddraw1_SetDisplayMode.*, bpp \([0-9]*\)\.$/\1/p' "$E2E_DIR/saver.err" | tr -d '\r' | xargs)"

# A virtual desktop holds the screen's size; its wallpaper is the desktop picture at the
# top-left 1024 x 768 and another colour beyond.
"$E2E_WINE/prefix" stop "$WINEPREFIX"
e2e_start_xvfb 2560x1440x24
tolerance=0
first=1
for size in 1920x1080 2560x1440; do
    e2e_log "--- $size in a virtual desktop"
    read -r width height <<<"${size/x/ }"
    wallpaper="$E2E_DIR/wallpaper-$size.bmp"
    convert -size "$size" xc:'rgb(200,120,40)' "$desktop" -composite -depth 8 "BMP3:$wallpaper" ||
        e2e_fail "could not draw the wallpaper"
    settings=('[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="Default"'
        '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' "\"Default\"=\"$size\""
        '[HKEY_CURRENT_USER\Control Panel\Desktop]'
        "\"Wallpaper\"=\"$(e2e_winpath "$wallpaper" | sed 's/\\/\\\\/g')\"")
    if ((first)); then
        host_prepare_prefix "${settings[@]}"
        first=0
    else
        host_wine_settings "${settings[@]}"
    fi
    e2e_expect_eq "monitors" $'0 0 '"$width $height"$' primary\ndpi 96' "$(e2e_probe monitors)"
    e2e_expect_eq "display mode" "$width $height 32" "$(e2e_probe display-mode)"
    host_install
    e2e_poll 10 wallpaperShown || e2e_fail "the virtual desktop does not show its wallpaper"
    runAndStop "$E2E_DIR/shown-$size.png" "1024 768 32"
    desktopWindow=$(e2e_wait_window 'Default - Wine desktop' 5)
    host_expect_geometry "$desktopWindow" "0 0 $width $height"
done
