#!/bin/bash
# What the window shows is the effect's own frame: varnolt --hold-frame 90 into a 1024 x 768
# window, read back, equals frame 90 that varnolt-burn computes for the same picture fitted to
# the frame, on a full server and on servers without MIT-SHM (a remote display) or RENDER, and
# within the 16-bit visual's rounding on a 16-bit screen. A larger window shows the frame
# scaled, through RENDER or, without it, on the client side.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

x11_init held_frame
[[ -x ${VARNOLT_BURN:-} ]] || e2e_fail "VARNOLT_BURN does not name varnolt-burn"
held=90
# A picture of the frame's shape but not its size, so that the fit scales it.
picture=$E2E_DIR/picture.png
convert "$X11_SAMPLE" -resize 800x600 "$picture"
"$VARNOLT_BURN" "$picture" --fit contain --frames "$held" --every "$held" --out "$E2E_DIR/burn" -q
expected=$E2E_DIR/burn/frame-$(printf '%05d' "$held").png
scaled=$E2E_DIR/expected-1280x960.png
convert "$expected" -filter Triangle -resize 1280x960 "$scaled"

# AE of the read-back against REFERENCE, within FUZZ.
readBack() {
    local window=$1 reference=$2 fuzz=$3 file=$4 differing
    x11_import -window "$window" "$file" || return 1
    differing=$(compare -metric AE -fuzz "$fuzz" "$reference" "$file" null: 2>&1) || true
    echo "$differing" >"$file.differing"
    [[ $differing == 0 ]]
}
# Scaled, the frame is not the computed one to the pixel: RENDER filters bilinearly, and the
# client-side fallback takes the nearest pixel, which steps the flames' fine edges.
scaledBack() {
    x11_import -window "$1" "$2" && (($(x11_changed "$scaled" "$2" 1280x960+0+0) <= 80))
}

# name | screen | server arguments | fuzz
cases=(
    "full server|1280x960x24||0"
    "no MIT-SHM|1280x960x24|-extension MIT-SHM|0"
    "no RENDER|1280x960x24|-extension RENDER|0"
    "16-bit screen|1024x768x16||4%"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name size arguments fuzz <<<"$entry"
    # shellcheck disable=SC2086 # the server's arguments are words
    started=$("$E2E_WINE/xvfb" start "$size" -noreset $arguments) || e2e_fail "$name: no Xvfb"
    read -r DISPLAY xvfb <<<"$started"
    export DISPLAY
    E2E_XVFB_PID=$xvfb
    x11_fixture_window window --colour ff00ff 1024x768+0+0
    window=$X11_WINDOW
    x11_start program --window-id "$window" --desktop "$picture" --hold-frame "$held"
    shot=$E2E_DIR/$(tr ' ' '-' <<<"$name").png
    e2e_poll 20 readBack "$window" "$expected" "$fuzz" "$shot" ||
        e2e_fail "$name: the window does not show frame $held" \
            "($(cat "$shot.differing") pixels differ, $shot)"
    if [[ $size == *x24 ]]; then
        xdotool windowsize "$window" 1280 960
        e2e_poll 10 scaledBack "$window" "$shot" ||
            e2e_fail "$name: a 1280 x 960 window does not show frame $held scaled ($shot)"
    fi
    kill -TERM "${E2E_PIDS[program]}"
    e2e_wait_exit program 5
    e2e_expect_eq "$name: status after SIGTERM" 143 "$E2E_STATUS"
    kill "${E2E_PIDS[window]}"
    wait "${E2E_PIDS[window]}" || true
    unset "E2E_PIDS[window]"
    "$E2E_WINE/xvfb" stop "$xvfb"
    E2E_XVFB_PID=""
    e2e_log "$name: frame $held shown as computed"
done
e2e_log "passed"
