#!/bin/bash
# varnolt --fullscreen on one monitor, without a daemon: it covers the screen with the desktop
# it found there and burns it; a pointer move, a key or a click ends it with status 0 and
# leaves no window behind.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

x11_init fullscreen
e2e_start_xvfb 1024x768x24
screen=1024x768+0+0
desktop=$E2E_DIR/desktop.png
x11_desktop "$desktop"
e2e_set_root_picture "$desktop"
xdotool mousemove 500 400
before=$(x11_top_windows)

# The program covers the screen: a window of its own, the screen's size, over the root.
covered() { (($(xwininfo -root -children | grep -c ' 1024x768+0+0 ') > 0)); }
cases=(
    "pointer move|xdotool mousemove_relative 40 30"
    "key|xdotool key space"
    "click|xdotool click 1"
)
# Input that reaches the program before it listens is lost, as it is for a user: send it again
# until the program has ended.
endedBy() {
    ! e2e__has_exited "${E2E_PIDS[fullscreen]}" || return 0
    "$@" && sleep 0.4 && e2e__has_exited "${E2E_PIDS[fullscreen]}"
}
for entry in "${cases[@]}"; do
    way=${entry%%|*}
    x11_start fullscreen --fullscreen
    e2e_poll 10 covered || e2e_fail "$way: no window over the screen"
    x11_wait_screen 10 x11_shows "$desktop" "$screen" ||
        e2e_fail "$way: the screen does not show the desktop"
    if [[ $way == "pointer move" ]]; then
        x11_keep_screen early
        x11_wait_screen 20 x11_burns "$desktop" "$screen" || e2e_fail "the desktop does not burn"
        x11_keep_screen burning
    fi
    read -ra action <<<"${entry#*|}"
    e2e_poll 5 endedBy "${action[@]}" || e2e_fail "$way: the program did not end"
    e2e_wait_exit fullscreen 5
    e2e_expect_eq "$way: exit status" 0 "$E2E_STATUS"
    e2e_expect_eq "$way: top-level windows after it" "$before" \
        "$(x11_top_windows)"
done
e2e_log "passed"
