#!/bin/bash
# Two monitors of different sizes (Xephyr with Xinerama inside an Xvfb): the daemon starts one
# varnolt a monitor, and each shows and burns its own monitor's part of the desktop; then
# varnolt --fullscreen covers both monitors alone and a pointer move ends it, leaving no window.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

x11_init monitors
e2e_start_xvfb 2400x1100x24
e2e_start_xephyr +xinerama -screen 1024x768 -screen 1280x1024
left=1024x768+0+0
right=1280x1024+1024+0
desktop=$E2E_DIR/desktop.png
x11_desktop "$desktop"
e2e_set_root_picture "$desktop" "$left" "$right"

bothShow() { x11_shows "$desktop" "$left" "$1" && x11_shows "$desktop" "$right" "$1"; }
bothBurn() { x11_burns "$desktop" "$left" "$1" && x11_burns "$desktop" "$right" "$1"; }
# Waits until both monitors show the desktop and then burn, keeping a screenshot of each.
watchBothBurn() {
    x11_wait_screen 10 bothShow || e2e_fail "the monitors do not show their desktop"
    x11_keep_screen "$1-early"
    x11_wait_screen 25 bothBurn || e2e_fail "the monitors do not both burn from their centres"
    x11_keep_screen "$1-burning"
}

x11_start_daemon grab
x11_command -activate
x11_wait_watch '^BLANK' 10
mapfile -t programs < <(x11_wait_programs 2 10)
windows=$(for pid in "${programs[@]}"; do
    tr '\0' '\n' <"/proc/$pid/environ" | grep '^XSCREENSAVER_WINDOW='
done | sort -u | wc -l)
e2e_expect_eq "windows given to the two programs" 2 "$windows"
watchBothBurn daemon
x11_command -deactivate
x11_wait_watch '^UNBLANK' 10
x11_wait_no_program "${programs[@]}" 5
x11_daemon_log_clean

# Standalone: the same desktop, no daemon.
before=$(x11_top_windows)
x11_start fullscreen --fullscreen
watchBothBurn fullscreen
xdotool mousemove_relative 40 30
e2e_wait_exit fullscreen 5
e2e_expect_eq "exit status after a pointer move" 0 "$E2E_STATUS"
e2e_expect_eq "top-level windows after it" "$before" "$(x11_top_windows)"
e2e_log "passed"
