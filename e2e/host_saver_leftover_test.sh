#!/bin/bash
# A renderer left running from before (here started outside the host) has switched the screen
# saver off when /s starts; after the stop the flag is the user's setting again, not that "off":
# the profile's setting, and on when the profile holds none (a new Wine prefix holds none, as
# some real profiles do), since the system started the saver.
# The flag is read by a console program: under Wine that reads the value Windows keeps for
# every program, where a program with windows would read the X server's screen-saver timeout.
# The helpers' arguments are optional.
# shellcheck disable=SC2119
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init host-saver-leftover
e2e_start_xvfb 1024x768x24
host_prepare_prefix
host_install

flagIs() { [[ $(e2e_probe saver-active) == "$1" ]]; }

for profile in none 1; do
    if [[ $profile != none ]]; then
        e2e_wine reg add 'HKCU\Control Panel\Desktop' /v ScreenSaveActive /t REG_SZ /d "$profile" \
            /f >/dev/null || e2e_fail "could not write the profile's screen-saver setting"
    fi
    e2e_run_renderer leftover "$HOST_DIR/Varnolt.dll" 60
    e2e_wait_window test 20 >/dev/null
    e2e_poll 10 flagIs 0 || e2e_fail "the leftover renderer did not switch the screen saver off"

    host_start saver /s
    e2e_wait_window Varnolt_Main 20 >/dev/null
    # The host's own renderer beside the leftover one: the first tick has read the flag.
    host_wait_processes Varnolt.dll 2 10
    xdotool mousemove 500 400
    e2e_wait_exit saver 10
    e2e_expect_eq "host exit code" 0 "$E2E_STATUS"
    e2e_wait_exit leftover 10
    host_expect_none_left
    e2e_expect_eq "screen-saver flag after the stop, profile setting $profile" 1 \
        "$(e2e_probe saver-active)"
done
