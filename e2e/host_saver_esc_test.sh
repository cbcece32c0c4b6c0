#!/bin/bash
# Other programs' windows over the saver, and the renderer ending by itself. A topmost window
# that appears later (as a notification does) goes under the burn, and under the copy, within
# a tick; a window that takes the foreground makes the renderer give up the screen, and once
# it has gone the renderer is back in front and burns on. A renderer that ends by itself (Esc)
# leaves the host showing its copy of the desktop, three pixels to the right with a black strip
# at the left edge, until the cursor leaves the band.
# The helpers' arguments are optional.
# shellcheck disable=SC2119
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init host-saver-esc
e2e_start_xvfb 1024x768x24
host_prepare_prefix
e2e_set_root_picture "$E2E_ROOT/samples/desktop.png"
host_install
host_start saver /s
e2e_wait_window Varnolt_Main 20 >/dev/null
renderer=$(e2e_wait_window test 20)
host_wait_processes Varnolt.dll 1 10

# The probe's windows are magenta: true when none of it shows in the screenshot $1.
noMagentaIn() {
    e2e_screenshot "$1"
    [[ $(convert "$1" -fx '(r>0.9 && g<0.1 && b>0.9) ? 1 : 0' -format '%[fx:maxima]' info:) == 0 ]]
}

# Shows the probe's window "Notice" as $1 says (topmost, foreground) over the middle of the
# screen until closeNotice.
showNotice() {
    e2e_wine_start notice "$VARNOLT_PROBE" notice Notice 312 284 400 200 30000 "$1"
    e2e_poll 10 noticeShown || e2e_fail "no notice window"
}
noticeShown() { [[ $(e2e_probe window Notice) == 1 ]]; }
closeNotice() {
    e2e_probe close Notice >/dev/null || e2e_fail "the notice is gone too early"
    e2e_wait_exit notice 10
}

# Two screenshots a second apart differ: the renderer burns.
burning() {
    e2e_screenshot "$E2E_DIR/frame-a.png"
    sleep 1
    e2e_screenshot "$E2E_DIR/frame-b.png"
    [[ $(compare -metric AE "$E2E_DIR/frame-a.png" "$E2E_DIR/frame-b.png" null: 2>&1) != 0 ]]
}
rendererInFront() {
    [[ $(e2e_probe windows-of Varnolt.dll) == "0 0 1024 768 ptf test" ]]
}

# The notice comes once the burn is under way, and goes under it within a few ticks even on a
# loaded machine (two busy cores once kept it over the first frames for 3 s).
e2e_poll 20 burning || e2e_fail "the renderer does not burn"
showNotice topmost
e2e_poll 10 noMagentaIn "$E2E_DIR/notice-over-burn.png" || e2e_fail "the notice stays over the burn"
rendererInFront || e2e_fail "the notice took the renderer's place: $(e2e_probe windows-of Varnolt.dll)"
closeNotice

showNotice foreground
e2e_poll 5 eval '! rendererInFront' || e2e_fail "the renderer kept the screen beside the foreground window"
closeNotice
e2e_poll 5 rendererInFront || e2e_fail "the renderer is not back: $(e2e_probe windows-of Varnolt.dll)"
burning || e2e_fail "the renderer is back in front but shows the same frame"

# Wine's unmanaged windows take the focus only when given it.
xdotool windowfocus "$renderer" 2>/dev/null || true
e2e_key Escape
host_wait_processes Varnolt.dll 0 20
e2e_wait_no_window test 10
sleep 1
e2e_expect_eq "saver windows after Esc" 1 "$(e2e_probe window Varnolt_Main)"

showNotice topmost
host_expect_copy "$E2E_DIR/copy.png" "$E2E_ROOT/samples/desktop.png"
closeNotice

xdotool mousemove 500 400
e2e_wait_exit saver 10
e2e_expect_eq "host exit code" 0 "$E2E_STATUS"
host_expect_none_left
