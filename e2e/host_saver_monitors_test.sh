#!/bin/bash
# The saver on several monitors (Xephyr with Xinerama inside the Xvfb): the primary shows the
# copy, the parked cursor and the renderer as on one monitor; every other monitor, also at
# negative coordinates, is covered by a black, topmost, borderless window of the host that is
# not in the task bar and not the foreground window, whether or not the renderer runs; a
# cursor moved onto another monitor stops the saver; a topmost window that appears later goes
# under the covers and the burn within a tick; the stop ends every process and gives back the
# screen-saver flag and the display mode.
# The helpers' arguments are optional.
# shellcheck disable=SC2119
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init host-saver-monitors
e2e_start_xvfb 1280x1024x24

# Monitors in Windows' coordinates as WIDTHxHEIGHT@X,Y, the primary first, at 0,0; what the renderer does (burn;
# refused: Wine without XRandR cannot change the mode of a primary that is not 1024 x 768;
# missing: Varnolt.dll is no program); where the cursor goes to stop the saver.
layouts=(
    "smaller primary left of a larger monitor|burn|500 300|1024x768@0,0 1280x1024@1024,0"
    "larger primary left of a smaller monitor|refused|1800 300|1280x1024@0,0 1024x768@1280,0"
    "monitors left of and above the primary|missing|1020 -300|1024x768@0,0 1280x1024@-1280,0 1024x768@0,-768"
)

# A desktop across all monitors, each its own gradient with a pale panel, so that a copy moved
# or taken from the wrong place shows.
make_desktop() {
    local file=$1 tints=("rgb(40,70,160)-rgb(30,150,140)" "rgb(150,60,40)-rgb(90,140,40)"
        "rgb(110,40,140)-rgb(40,120,90)") args=() i=0 w h x y
    for monitor in "${xMonitors[@]}"; do
        IFS='x+' read -r w h x y <<<"$monitor"
        args+=("(" -size "${w}x$h" "gradient:${tints[i]}" -fill 'rgb(200,220,240)'
            -draw "rectangle 60,60 300,220" ")" -geometry "+$x+$y" -composite)
        i=$((i + 1))
    done
    convert -size "${E2E_WIDTH}x$E2E_HEIGHT" xc:black "${args[@]}" -depth 8 "$file" ||
        e2e_fail "could not draw the desktop picture"
}

fireOnPrimary() {
    e2e_screenshot "$shot"
    convert "$shot" -crop "400x300+$((px + pw / 2 - 200))+$((py + ph / 2 - 150))" +repage \
        -sample 25% -fx '(r>0.45 && r>b+0.25) ? 1 : 0' -format '%[fx:mean>0.01]' info: | grep -qx 1
}

# Every monitor but the primary black in screenshot $1; the host's windows over them as the
# window system lists them, and the saver window over the primary.
expectCovers() {
    local monitor windows
    for monitor in "${xMonitors[@]:1}"; do
        host_expect_black "$1" "$monitor"
    done
    windows=$(e2e_probe windows-of Varnolt.scr)
    e2e_log "windows of the host: $(tr '\n' ';' <<<"$windows")"
    e2e_expect_eq "covers over the other monitors" "$(sort <<<"$expectedCovers" | sed '/^$/d')" \
        "$(grep -v Varnolt_Main <<<"$windows" | sort)"
    grep -Eqx "0 0 $pw $ph pwf? Varnolt_Main" <<<"$windows" ||
        e2e_fail "the saver window is not a borderless pop-up over the primary: $windows"
}

rendererWindowIs() { [[ $(e2e_probe windows-of Varnolt.dll) == "$1" ]]; }
noticeShown() { [[ $(e2e_probe window Notice) == 1 ]]; }
# The window order, topmost first: the renderer's window and the covers above the notice. (On
# the nested X server the screen is not always repainted when the order changes back, so the
# order is read rather than the screen.)
noticeBelow() {
    e2e_probe windows-of Varnolt.dll Varnolt.scr varnolt_probe.exe >"$E2E_DIR/order.txt"
    grep -q Notice "$E2E_DIR/order.txt" &&
        [[ $(sed '/Notice/q' "$E2E_DIR/order.txt" | grep -c -e ' test$' -e ' ptwn$') == "$1" ]]
}

first=1
for n in "${!layouts[@]}"; do
    IFS='|' read -r name renderer stop monitors <<<"${layouts[n]}"
    read -r -a winMonitors <<<"$monitors"
    e2e_log "--- $name: $monitors"
    # X's screen starts at the top-left corner of all monitors; Windows' at the primary's.
    ox=0 oy=0
    for monitor in "${winMonitors[@]}"; do
        IFS='x@,' read -r w h x y <<<"$monitor"
        ((x >= -ox)) || ox=$((-x))
        ((y >= -oy)) || oy=$((-y))
    done
    xMonitors=() xephyr=(+xinerama) expectedMonitors="" expectedCovers=""
    for monitor in "${winMonitors[@]}"; do
        IFS='x@,' read -r w h x y <<<"$monitor"
        xMonitors+=("${w}x$h+$((x + ox))+$((y + oy))")
        xephyr+=(-origin "$((x + ox)),$((y + oy))" -screen "${w}x$h")
        if [[ -z $expectedMonitors ]]; then
            expectedMonitors="$x $y $((x + w)) $((y + h)) primary"
            read -r pw ph <<<"$w $h"
        else
            expectedMonitors+=$'\n'"$x $y $((x + w)) $((y + h)) other"
            expectedCovers+="$x $y $((x + w)) $((y + h)) ptwn"$'\n'
        fi
    done
    px=$ox py=$oy

    # A new X server for each layout, and a new Wine session that takes its monitors from it.
    "$E2E_WINE/prefix" stop "$WINEPREFIX"
    e2e_start_xephyr "${xephyr[@]}"
    if ((first)); then
        # Without XRandR, Wine takes its monitors from Xinerama.
        host_prepare_prefix '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' '"UseXRandR"="N"'
        first=0
    fi
    desktop="$E2E_DIR/desktop.png"
    make_desktop "$desktop"
    e2e_set_root_picture "$desktop" "${xMonitors[@]}"
    e2e_expect_eq "monitors as Windows sees them" "$expectedMonitors"$'\n'"dpi 96" \
        "$(e2e_probe monitors)"

    host_install
    [[ $renderer != missing ]] || echo "not a program" >"$HOST_DIR/Varnolt.dll"
    flagBefore=$(e2e_probe saver-active)
    modeBefore=$(e2e_probe display-mode)
    host_start saver /s
    window=$(e2e_wait_window Varnolt_Main 20)
    host_expect_geometry "$window" "$px $py $pw $ph"
    shot="$E2E_DIR/layout-$n.png"
    if [[ $renderer == burn ]]; then
        e2e_wait_window test 20 >/dev/null
        e2e_poll 20 fireOnPrimary || e2e_fail "no fire on the primary monitor"
        # The renderer on top of the primary, topmost, and the foreground window.
        # Raised topmost by the host's first tick after the renderer showed.
        e2e_poll 2 rendererWindowIs "0 0 $pw $ph ptf test" || true
        e2e_expect_eq "renderer's window" "0 0 $pw $ph ptf test" "$(e2e_probe windows-of Varnolt.dll)"
        # Away from the fire, the first frames still show the copy: the panel moved 3 right.
        e2e_expect_eq "the copy's panel under the renderer" "200 220 240" \
            "$(e2e_region_mean "$shot" "200x120+$((px + 100))+$((py + 80))")"
    else
        # The renderer was started at the first tick and is gone, or never ran.
        sleep 1
        host_wait_processes Varnolt.dll 0 10
        host_expect_copy "$shot" "$desktop" "${xMonitors[0]}"
    fi
    expectCovers "$shot"
    # A display change (the renderer's mode on Windows, a monitor that comes or goes) makes the
    # covers anew over the monitors there are: the same ones here, none twice.
    e2e_probe post Varnolt_Main 126 || e2e_fail "no saver window to tell of a display change"
    sleep 0.5
    e2e_screenshot "$E2E_DIR/layout-$n-after-change.png"
    expectCovers "$E2E_DIR/layout-$n-after-change.png"
    if [[ $renderer == burn ]]; then
        e2e_expect_eq "renderer's window after the new covers" "0 0 $pw $ph ptf test" \
            "$(e2e_probe windows-of Varnolt.dll)"
    fi
    e2e_expect_eq "the parked cursor" "$((pw - 1)) $((ph - 1))" "$(e2e_probe cursor)"
    if [[ $renderer == burn ]]; then
        # A topmost window that appears later, as a notification does, across the primary's
        # right edge: within a tick the cover and the burn stand above it again.
        e2e_wine_start notice "$VARNOLT_PROBE" notice Notice $((pw - 200)) 300 400 200 30000 topmost
        e2e_poll 10 noticeShown || e2e_fail "no notice window"
        e2e_poll 3 noticeBelow "${#xMonitors[@]}" ||
            e2e_fail "the notice stays over a cover or the burn: $(tr '\n' ';' <"$E2E_DIR/order.txt")"
        e2e_probe close Notice >/dev/null || e2e_fail "the notice is gone too early"
        e2e_wait_exit notice 10
    fi

    if [[ $renderer == burn ]]; then
        # Under Wine the renderer's exclusive mode keeps the pointer on the primary.
        host_band_keeps Varnolt.dll 1 "$((px + pw - 10)) $((py + 20))"
    fi
    read -r sx sy <<<"$stop"
    host_stop_timed $((sx + ox)) $((sy + oy))
    e2e_wait_exit saver 10
    e2e_expect_eq "host exit code" 0 "$E2E_STATUS"
    host_expect_none_left
    e2e_expect_eq "screen-saver flag after the stop" "$flagBefore" "$(e2e_probe saver-active)"
    e2e_expect_eq "display mode after the stop" "$modeBefore" "$(e2e_probe display-mode)"
done
