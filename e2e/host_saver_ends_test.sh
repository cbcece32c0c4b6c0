#!/bin/bash
# However the saver ends, the user's screen saver and display mode come back, as the mouse stop
# gives them back: the host ended from outside while its renderer burns (TerminateProcess from
# another Windows program, kill -9 of its Wine process), another program's WM_CLOSE (as at
# logoff), Alt+F4 on the desktop copy after the renderer ended by Esc, and the renderer killed
# from outside while the host runs on. The mode to come back is a session-only one, set by
# another program over the registry's: the mode found at start. The switch is read both ways
# Wine keeps it: a console program's flag, and the X server's screen-saver timeout that a
# program with windows reads.
# The helpers' arguments are optional.
# shellcheck disable=SC2119
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init host-saver-ends
e2e_start_xvfb 1024x768x24
# Two modes besides the renderer's: the registry's (800 x 600, the mode Wine starts in) and a
# session-only one that a program switches to afterwards.
xrandr --newmode 800x600 40 800 840 968 1056 600 601 605 628
xrandr --addmode screen 800x600
xrandr --newmode 640x480 25 640 656 752 800 480 490 492 525
xrandr --addmode screen 640x480
xrandr --output screen --mode 800x600
xset s 600
host_prepare_prefix
host_install
e2e_probe set-display-mode 640 480 || e2e_fail "could not switch to a session-only mode"
sessionMode=$(e2e_probe display-mode)
e2e_expect_eq "the session-only mode" "640 480 32" "$sessionMode"

xTimeout() { xset q | awk '/timeout:/ && /cycle:/ { print $2 }'; }
switchGiven() {
    [[ $(e2e_probe saver-active) == 1 && $(xTimeout) != 0 ]]
}
modeGiven() { [[ $(e2e_probe display-mode) == "$sessionMode" ]]; }

# Ends the saver as $1 says and prints the Unix time in ms at which it was ended.
endSaver() {
    local ended pids renderer
    case $1 in
        terminate)
            ended=$(e2e_probe terminate Varnolt.scr) || e2e_fail "no host to terminate"
            echo "${ended#* }" ;;
        kill-9)
            pids=$(e2e_unix_pids Varnolt.scr)
            [[ $pids =~ ^[0-9]+$ ]] || e2e_fail "cannot find the host's one Unix process ($pids)"
            date +%s%3N
            kill -KILL "$pids" ;;
        wm-close)
            date +%s%3N
            e2e_probe close Varnolt_Main >/dev/null || e2e_fail "no saver window to close" ;;
        esc-then-alt-f4)
            renderer=$(e2e__window_id test)
            xdotool windowfocus "$renderer" 2>/dev/null || true
            e2e_key Escape
            host_wait_processes Varnolt.dll 0 20
            # The host gives the state back as soon as it sees its renderer gone.
            e2e_poll 5 modeGiven || e2e_fail "the mode did not come back after Esc"
            date +%s%3N
            # Alt+F4 as the window's default handling turns it into a close request.
            e2e_probe close-box Varnolt_Main >/dev/null || e2e_fail "no saver window to close" ;;
    esac
}

for how in terminate kill-9 wm-close esc-then-alt-f4; do
    host_start saver /s
    e2e_wait_window Varnolt_Main 20 >/dev/null
    # The renderer's window: it has the screen in exclusive mode.
    e2e_wait_window test 20 >/dev/null
    e2e_poll 10 eval '! switchGiven' || e2e_fail "the renderer did not switch the screen saver off"
    host_watch_start 10
    ended=$(endSaver "$how")
    host_watch_expect_gone "$ended" 2000 "after $how"
    e2e_wait_exit saver 10
    host_expect_none_left
    e2e_expect_eq "display mode after $how" "$sessionMode" "$(e2e_probe display-mode)"
    e2e_expect_eq "console flag after $how" 1 "$(e2e_probe saver-active)"
    [[ $(xTimeout) != 0 ]] || e2e_fail "X screen-saver timeout still 0 after $how"
    e2e_log "$how: X screen-saver timeout $(xTimeout)"
done

# The renderer killed from outside: the host gives the mode and the switch back at its next
# tick, while it still shows the copy.
host_start saver /s
e2e_wait_window Varnolt_Main 20 >/dev/null
e2e_wait_window test 20 >/dev/null
e2e_probe terminate Varnolt.dll >/dev/null || e2e_fail "no renderer to terminate"
e2e_poll 3 modeGiven || e2e_fail "the mode did not come back after the renderer was killed"
e2e_poll 3 switchGiven || e2e_fail "the switch did not come back after the renderer was killed"
e2e_expect_eq "saver windows after the renderer was killed" 1 "$(e2e_probe window Varnolt_Main)"
xdotool mousemove 300 200
e2e_wait_exit saver 10
host_expect_none_left
