#!/bin/bash
# varnolt in XSecureLock's saver slot: the locker starts it as XSECURELOCK_SAVER with -root
# and a decimal XSCREENSAVER_WINDOW, three windows below the root and with no screenshot on
# it; it burns there (the wallpaper or the sample desktop: the locker saves no desktop), and
# ends with the locker.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

x11_init xsecurelock
e2e_start_xvfb 1024x768x24
desktop=$E2E_DIR/desktop.png
convert "$X11_SAMPLE" -negate "$desktop"
e2e_set_root_picture "$desktop"
screen=1024x768+0+0

# The locker runs as the test's user; it would only ask for a password, which nobody types.
XSECURELOCK_SAVER=$X11_PROGRAM xsecurelock </dev/null >"$E2E_DIR/locker.out" \
    2>"$E2E_DIR/locker.err" &
E2E_PIDS[locker]=$!
program=$(x11_wait_programs 1 10)
tr '\0' ' ' <"/proc/$program/cmdline" | grep -q -- ' -root ' || e2e_fail "no -root for the saver"
tr '\0' '\n' <"/proc/$program/environ" | grep -q -x 'XSCREENSAVER_WINDOW=[0-9]*' ||
    e2e_fail "no decimal XSCREENSAVER_WINDOW for the saver"

# Without a screenshot or a wallpaper, the sample desktop burns, never the screen.
x11_wait_screen 10 x11_shows "$X11_SAMPLE" "$screen" || e2e_fail "the sample desktop is not shown"
x11_keep_screen early
x11_wait_screen 20 x11_burns "$X11_SAMPLE" "$screen" || e2e_fail "the sample desktop does not burn"
x11_keep_screen burning

kill -TERM "${E2E_PIDS[locker]}"
e2e_wait_exit locker 5
x11_wait_no_program "$program" 5
e2e_log "passed"
