#!/bin/bash
# The host ended from outside while its renderer burns, by TerminateProcess from another
# Windows program and by kill -9 of its Wine process: the renderer goes with it within 2 s,
# and the display mode reads as before.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init host-saver-killed
e2e_start_xvfb 1024x768x24
host_prepare_prefix
host_install
modeBefore=$(e2e_probe display-mode)

# Ends the host as $1 says and prints the Unix time in ms at which it was ended.
killHost() {
    local ended
    case $1 in
        terminate)
            ended=$(e2e_probe terminate Varnolt.scr) || e2e_fail "no host to terminate"
            echo "${ended#* }" ;;
        kill-9)
            local pids
            pids=$(e2e_unix_pids Varnolt.scr)
            [[ $pids =~ ^[0-9]+$ ]] || e2e_fail "cannot find the host's one Unix process ($pids)"
            date +%s%3N
            kill -KILL "$pids" ;;
    esac
}

for how in terminate kill-9; do
    host_start saver /s
    e2e_wait_window Varnolt_Main 20 >/dev/null
    # The renderer's window: it has the screen in exclusive mode.
    e2e_wait_window test 20 >/dev/null
    host_watch_start 10
    killed=$(killHost "$how")
    host_watch_expect_gone "$killed" 2000 "after $how of the host"
    e2e_wait_exit saver 10
    host_expect_none_left
    e2e_expect_eq "display mode after $how" "$modeBefore" "$(e2e_probe display-mode)"
done
