#!/bin/bash
# varnolt under a real xscreensaver daemon that saves the desktop for it (grabDesktopImages
# on): -activate starts it, it shows the desktop and burns it from the centre; -deactivate and
# -select end it by SIGTERM with nothing logged against it; when the daemon's graphics process
# is killed, its window goes and so does the program.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

x11_init xscreensaver
e2e_start_xvfb 1024x768x24
desktop=$E2E_DIR/desktop.png
x11_desktop "$desktop"
e2e_set_root_picture "$desktop"
x11_start_daemon grab '"deco" /usr/libexec/xscreensaver/deco'
screen=1024x768+0+0

x11_command -activate
x11_wait_watch '^RUN 1$' 10
first=$(x11_wait_programs 1 10)
x11_wait_screen 5 x11_shows "$desktop" "$screen" || e2e_fail "the screen does not show the desktop"
x11_keep_screen early
x11_wait_screen 20 x11_burns "$desktop" "$screen" ||
    e2e_fail "the desktop does not burn from the centre (last screen: $E2E_DIR/screen.png)"
x11_keep_screen burning
tr '\0' '\n' <"/proc/$first/environ" | grep -q '^XSCREENSAVER_WINDOW=0x' ||
    e2e_fail "the daemon gave no XSCREENSAVER_WINDOW"

x11_command -deactivate
x11_wait_watch '^UNBLANK' 10
x11_wait_no_program "$first" 5

# -select runs the second program: the daemon's log says how the first one ended. (-watch
# reports a RUN only when the program changes.)
x11_command -activate
x11_wait_watch '^BLANK' 10
second=$(x11_wait_programs 1 10)
x11_command -select 2
x11_wait_watch '^RUN 2$' 10
x11_wait_no_program "$second" 5
sigtermLogged() {
    grep -q "child pid $second (.*) exited normally with SIGTERM" "$E2E_DIR/daemon.log"
}
e2e_poll 10 sigtermLogged || e2e_fail "the daemon logged no SIGTERM ending of $second"

# Back to varnolt, then the graphics process dies: its windows go, and the program with them.
x11_command -select 1
x11_wait_watch '^RUN 1$' 10
third=$(x11_wait_programs 1 10)
gfx=$(x11_gfx_pid)
[[ -n $gfx ]] || e2e_fail "no xscreensaver-gfx found"
kill -KILL "$gfx"
x11_wait_no_program "$third" 10
x11_daemon_log_clean
e2e_log "passed"
