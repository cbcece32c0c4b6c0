#!/bin/bash
# With grabDesktopImages off (Debian's default), what was on the screen never appears: a
# window mapped on the desktop before the daemon blanks is not in any screenshot while varnolt
# runs. It burns the wallpaper (_XROOTPMAP_ID) instead, and without one the sample desktop
# it carries.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

x11_init xscreensaver_privacy
e2e_start_xvfb 1024x768x24
screen=1024x768+0+0
secret=400x300+40+60

# The screen shows neither of the two pictures it may burn: a negative of the sample desktop,
# with a magenta window on it where the burn reaches last.
shown=$E2E_DIR/shown.png
convert "$X11_SAMPLE" -negate "$shown"
e2e_set_root_picture "$shown"
x11_fixture_window secret --colour ff00ff "$secret"
wallpaper=$E2E_DIR/wallpaper.png
convert -size 1024x768 gradient:'rgb(40,70,120)-rgb(180,120,60)' \
    -fill 'rgb(240,240,230)' -draw 'rectangle 100,100 500,300' \
    -fill 'rgb(20,120,40)' -draw 'circle 700,500 850,500' "$wallpaper"
x11_fixture wallpaper "$wallpaper"
x11_start_daemon nograb

# Passes on a screen that shows PICTURE and has no pixel of the secret window.
showsOnly() {
    local picture=$1 file=$2 leaked
    leaked=$(x11_magenta_pixels "$file")
    ((leaked == 0)) || e2e_fail "$leaked pixels of the secret window on the screen ($file)"
    x11_shows "$picture" "$screen" "$file" && (($(x11_changed "$picture" "$file" "$secret") <= 5))
}
# Watches the first seconds of a run: every screenshot is checked for the secret window until
# one shows PICTURE and a later one has it burning.
watchRun() {
    local picture=$1 name=$2
    x11_command -activate
    x11_wait_watch '^BLANK' 10
    x11_wait_programs 1 10 >/dev/null
    x11_wait_screen 10 showsOnly "$picture" || e2e_fail "the screen does not show $name"
    x11_keep_screen "$name"
    burnsWithoutSecret() {
        showsOnly "$picture" "$1" || true
        x11_burns "$picture" "$screen" "$1"
    }
    x11_wait_screen 20 burnsWithoutSecret || e2e_fail "$name does not burn"
    x11_keep_screen "$name-burning"
    x11_command -deactivate
    x11_wait_watch '^UNBLANK' 10
}

watchRun "$wallpaper" wallpaper
xprop -root -remove _XROOTPMAP_ID
xprop -root -remove ESETROOT_PMAP_ID
watchRun "$X11_SAMPLE" sample
x11_daemon_log_clean
e2e_log "passed"
