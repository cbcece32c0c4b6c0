#!/bin/bash
# The renderer on a 1024 x 768 screen showing a known desktop: it takes the screen and shows
# that desktop, then flames around the centre and a black hole that grows; the system's screen
# saver is off while it runs; Esc ends it with exit code 0 and switches the screen saver on.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/renderer_lib.sh"

e2e_init renderer-burn
e2e_start_xvfb 1024x768x24
desktop="$E2E_DIR/desktop.png"
renderer_make_desktop "$desktop"
e2e_set_root_picture "$desktop"
e2e_expect_eq "screen saver flag before the renderer" 1 "$(e2e_probe saver-active)"

renderer_start
centre=400x300+312+234

# The first frames: the desktop itself, away from the centre where the fire starts.
e2e_screenshot "$E2E_DIR/burn-0-start.png"
e2e_expect_eq "desktop panel in the first frames" "200 220 240" \
    "$(e2e_region_mean "$E2E_DIR/burn-0-start.png" 40x40+150+120)"

# The fire: flame colours around the centre, and a black hole there.
shot=0
fireSeen() {
    shot=$((shot + 1))
    e2e_screenshot "$E2E_DIR/burn-1-fire-$shot.png"
    fire=$(renderer_fire_share "$E2E_DIR/burn-1-fire-$shot.png" "$centre")
    black=$(renderer_black_share "$E2E_DIR/burn-1-fire-$shot.png" "$centre")
    renderer_greater "$fire" 0.01 && renderer_greater "$black" 0.01
}
e2e_poll 15 fireSeen || e2e_fail "no fire and hole around the centre (fire $fire, black $black)"
e2e_log "fire share $fire, black share $black around the centre"
firstBlack=$(renderer_black_share "$E2E_DIR/burn-1-fire-$shot.png" 1024x768+0+0)

renderer_wait_saver 0 "while the renderer runs"

# The hole grows: a later screenshot has clearly more black.
holeGrew() {
    shot=$((shot + 1))
    e2e_screenshot "$E2E_DIR/burn-2-hole-$shot.png"
    black=$(renderer_black_share "$E2E_DIR/burn-2-hole-$shot.png" 1024x768+0+0)
    renderer_greater "$black" "$(awk -v b="$firstBlack" 'BEGIN { print b * 2 + 0.02 }')"
}
e2e_poll 20 holeGrew || e2e_fail "the black hole did not grow ($firstBlack, then $black)"
e2e_log "black share of the screen: $firstBlack, later $black"

e2e_key Escape
e2e_wait_exit renderer 20
e2e_expect_eq "exit code after Esc" 0 "$E2E_STATUS"
e2e_wait_no_window test 10
renderer_wait_saver 1 "after Esc"
