#!/bin/bash
# The saver from a folder whose path is longer than 260 characters: the host starts its
# renderer from there, or, where no new process can be started from such a path (Wine starts
# none past 260 characters, short form or not), it shows its missing-renderer message and ends,
# leaving nothing behind: never a saver silently without its renderer.
#
#   host_long_path_test.sh ARCH     ARCH: the host's, i686 or x86_64
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init host-long-path
e2e_start_xvfb 1024x768x24
host_prepare_prefix
deep="$E2E_DIR/saver folder"
while ((${#deep} < 300)); do deep+="/a folder of the user's with a long name"; done
mkdir -p "$deep"
cp "$VARNOLT_HOST" "$deep/Varnolt.scr"
cp "$VARNOLT_RENDERER" "$deep/Varnolt.dll"
host="$(e2e_winpath "$deep/Varnolt.scr")"
e2e_log "the host's path has ${#host} characters"

if [[ ${1:-} == x86_64 ]]; then
    # Wine's launcher hands a 64-bit program to start.exe, which cannot open a path this long
    # and starts nothing ("ShellExecuteEx failed"); the 64-bit loader runs it directly, as
    # Windows would. The session's server runs already (host_prepare_prefix's probe started
    # it); the cleanup's "prefix stop" ends the host with it.
    e2e_probe processes Varnolt.scr >/dev/null
    WINEDEBUG=-all /usr/lib/wine/wine64 "$deep/Varnolt.scr" /s </dev/null \
        >"$E2E_DIR/saver.out" 2>"$E2E_DIR/saver.err" &
    E2E_PIDS[saver]=$!
else
    e2e_wine_start saver "$deep/Varnolt.scr" /s
fi

caption="Varnolt (Screen Saver)"
rendererOrMessage() {
    [[ $(host_processes Varnolt.dll) == 1 || -n $(e2e_probe message-text "$caption") ]]
}
e2e_poll 20 rendererOrMessage || e2e_fail "neither the renderer nor the message after 20 s"
if [[ $(host_processes Varnolt.dll) == 1 ]]; then
    e2e_log "the renderer runs from the long path"
    e2e_wait_window test 20 >/dev/null
    xdotool mousemove 500 400
else
    e2e_log "no process can be started from there: the message"
    e2e_expect_eq "message text" "Varnolt.dll が同じﾌｫﾙﾀﾞに見つかりません！" \
        "$(e2e_probe message-text "$caption")"
    e2e_probe close "$caption" >/dev/null || e2e_fail "no message box to close"
fi
e2e_wait_exit saver 10
host_expect_none_left
e2e_expect_eq "saver windows left" 0 "$(e2e_probe window Varnolt_Main)"
