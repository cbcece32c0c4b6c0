#!/bin/bash
# Two hosts started 0.1 s apart, before either has made its window: one of them ends at once
# with no message and leaves the other the only saver or credits dialog on the screen.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init host-single-instance
e2e_start_xvfb 1024x768x24
host_prepare_prefix
# A stand-in renderer that ends at once, so that the saver runs without taking the screen.
host_install "$VARNOLT_PROBE"
# Wine's session is up before the pairs start, so that their times are the hosts' own.
e2e_probe window Varnolt_Main >/dev/null

captionFor() { if [[ $1 == /c ]]; then echo 'Varnolt(ScreenSaver)'; else echo Varnolt_Main; fi; }
windows() { xdotool search --name '^Varnolt_Main$|^Varnolt\(ScreenSaver\)$' 2>/dev/null | wc -l; }
oneEnded() { e2e__has_exited "${E2E_PIDS[a]}" || e2e__has_exited "${E2E_PIDS[b]}"; }

for pair in "/s /s" "/c /c" "/s /c"; do
    read -r -a arguments <<<"$pair"
    host_start a "${arguments[0]}"
    sleep 0.1
    host_start b "${arguments[1]}"
    started=$(date +%s%3N)
    e2e_poll 15 oneEnded || e2e_fail "'$pair': both hosts still run after 15 s"
    e2e_log "'$pair': one host ended within $(($(date +%s%3N) - started)) ms of the second start"
    if e2e__has_exited "${E2E_PIDS[a]}"; then loser=a winner=1; else loser=b winner=0; fi
    e2e_wait_exit "$loser" 5
    e2e_expect_eq "exit code of the host that gave way ('$pair')" 0 "$E2E_STATUS"
    caption=$(captionFor "${arguments[$winner]}")
    e2e_wait_window "$caption" 20 >/dev/null
    e2e_expect_eq "saver and credits windows ('$pair')" 1 "$(windows)"
    e2e_expect_eq "message boxes ('$pair')" 0 "$(e2e_probe window 'Varnolt (Screen Saver)')"
    e2e_expect_eq "hosts running ('$pair')" 1 "$(host_processes Varnolt.scr)"
    e2e_probe close "$caption" || e2e_fail "no window '$caption' to close"
    e2e_wait_exit "$([[ $loser == a ]] && echo b || echo a)" 10
done
host_expect_none_left
