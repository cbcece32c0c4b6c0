#!/bin/bash
# The host at 96, 110 (115 %), 120, 144, 168 and 192 dots per inch, or at those given as
# arguments, in one Wine prefix and one Xvfb: the credits dialog laid out in twips at that resolution, its fire burning with rows
# padded where three times the picture's width is no multiple of 4, and OK ending it; the
# saver's copy over the whole screen in real pixels, a band of 10 real pixels and the stop;
# the preview over the parent's client area, with its still at its own size.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"
source "$(dirname "$0")/host_credits_lib.sh"

e2e_init host-dpi
e2e_start_xvfb 1024x768x24
[[ -n ${VARNOLT_HOST_PREVIEW_TESTS:-} ]] || e2e_fail "VARNOLT_HOST_PREVIEW_TESTS is not set"

# What a 1024 x 768 screen gives at each resolution, twips / (1440 / dpi) rounded halves to
# even: the dialog's outer top-left corner ((15360 x 96 / dpi - 6270) \ 2 twips across,
# (11520 x 96 / dpi - 4155) \ 3 down), its inside (6270 x 4155 twips), Display (120, 120,
# 6000 x 3420 twips) and OK (4680, 3660, 1455 x 375 twips) in the inside.
cases=(
    "96 303 164 418 277 8 8 400 228 312 244 97 25"
    "110 272 150 479 317 9 9 458 261 358 280 111 29"
    "120 251 141 522 346 10 10 500 285 390 305 121 31"
    "144 198 118 627 416 12 12 600 342 468 366 146 38"
    "168 146 94 732 485 14 14 700 399 546 427 170 44"
    "192 94 71 836 554 16 16 800 456 624 488 194 50"
)

# The registry lines that set the resolution $1, in $dpiLines.
setDpiLines() {
    dpiLines=('[HKEY_CURRENT_USER\Control Panel\Desktop]' "\"LogPixels\"=dword:$(printf %08x "$1")")
}

desktop=$E2E_ROOT/samples/desktop.png
e2e_set_root_picture "$desktop"
host_install
# The resolutions to walk, each with its line of the table.
dpis=("$@")
((${#dpis[@]})) || dpis=(96 110 120 144 168 192)
walk=()
for dpi in "${dpis[@]}"; do
    for entry in "${cases[@]}"; do
        [[ ${entry%% *} != "$dpi" ]] || walk+=("$entry")
    done
done
((${#walk[@]} == ${#dpis[@]})) || e2e_fail "no table line for some of: ${dpis[*]}"

setDpiLines "${walk[0]%% *}"
host_prepare_prefix "${dpiLines[@]}"

burning() {
    e2e_screenshot "$shot"
    credits_greater "$(credits_fire_share "$shot" "$display")" 0.02
}

for ((i = 0; i < ${#walk[@]}; i++)); do
    read -r dpi left top clientW clientH dx dy dw dh okX okY okW okH <<<"${walk[i]}"
    e2e_log "--- $dpi dpi"
    e2e_expect_eq "monitor and resolution" $'0 0 1024 768 primary\n'"dpi $dpi" "$(e2e_probe monitors)"

    # The preview: the host's window over the whole client area of another program's window,
    # and in a window of the preview tests' own, where Wine draws it, the still unscaled.
    e2e_wine_start parent "$VARNOLT_PROBE" parent "Preview Area" 300 200 60000
    e2e_wait_window "Preview Area" 20 >/dev/null
    host_start preview "/p $(e2e_probe handle "Preview Area")"
    host_expect_preview_child "1 1 0 0 300 200 300 200"
    e2e_probe close "Preview Area"
    e2e_wait_exit parent 10
    e2e_wait_exit preview 10
    e2e_expect_eq "preview host's exit code" 0 "$E2E_STATUS"
    e2e_wine "$VARNOLT_HOST_PREVIEW_TESTS" --gtest_brief=1 \
        --gtest_filter=PreviewWindow.ShowsThePictureAtItsOwnSizeFromTheTopLeft >"$E2E_DIR/preview-tests.txt" 2>&1 ||
        { cat "$E2E_DIR/preview-tests.txt" >&2; e2e_fail "the preview's still at $dpi dpi"; }

    # The credits dialog.
    host_start credits /c
    credits_wait_dialog >/dev/null
    read -r wl wt _ < <(e2e_probe window-rect "$CREDITS_CAPTION")
    e2e_expect_eq "dialog's top-left corner" "$left $top" "$wl $wt"
    children=$(e2e_probe children "$CREDITS_CAPTION")
    read -r cx cy cw ch < <(sed -n 's/^client //p' <<<"$children")
    e2e_expect_eq "dialog's inside" "$clientW $clientH" "$cw $ch"
    e2e_expect_eq "Display" "$dx $dy $dw $dh" "$(sed -n 's/^VarnoltPictureBox //p' <<<"$children")"
    e2e_expect_eq "OK" "$okX $okY $okW $okH" "$(sed -n 's/^Button //p' <<<"$children")"
    display="${dw}x$dh+$((cx + dx))+$((cy + dy))"
    shot="$E2E_DIR/credits-$dpi.png"
    e2e_poll 20 burning || e2e_fail "no fire in Display at $dpi dpi"
    # Every colour of the fire has at least as much red as green and blue; picture rows that
    # lack their padding shear the picture and move each colour into the neighbouring channel.
    e2e_expect_eq "share of Display's pixels in no fire colour" 0 \
        "$(convert "$shot" -crop "$display" +repage -fx '(g>r+0.1 || b>r+0.1) ? 1 : 0' \
            -format '%[fx:mean]' info:)"
    xdotool mousemove $((cx + okX + okW / 2)) $((cy + okY + okH / 2)) click 1
    e2e_wait_exit credits 5
    e2e_expect_eq "exit code after OK" 0 "$E2E_STATUS"

    # The saver: the copy at the screen's full size in real pixels, the renderer ended by a
    # close request (as by Esc) so that the copy shows, then the band's edges.
    host_start saver /s
    window=$(e2e_wait_window Varnolt_Main 20)
    host_expect_geometry "$window" "0 0 1024 768"
    e2e_expect_eq "the saver's Display" "VarnoltPictureBox 0 0 1024 768" \
        "$(e2e_probe children Varnolt_Main | grep -v '^client')"
    e2e_wait_window test 20 >/dev/null
    e2e_probe close test || e2e_fail "no renderer window to close"
    host_wait_processes Varnolt.dll 0 20
    e2e_wait_no_window test 10
    host_expect_copy "$E2E_DIR/copy-$dpi.png" "$desktop"
    e2e_expect_eq "the parked cursor" "1023 767" "$(e2e_probe cursor)"
    host_band_keeps Varnolt.scr 1 "1014 20" "20 758"
    xdotool mousemove 1013 757
    e2e_wait_exit saver 10
    e2e_expect_eq "saver's exit code" 0 "$E2E_STATUS"
    host_expect_none_left

    if ((i + 1 < ${#walk[@]})); then
        setDpiLines "${walk[i + 1]%% *}"
        host_wine_settings "${dpiLines[@]}"
    fi
done
