#!/bin/bash
# The other command letters: /a, /x and the one-character text s end at once without a window,
# and a start while the saver runs ends at once with no message, whatever it asks for.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init host-dispatch
e2e_start_xvfb 1024x768x24
host_prepare_prefix
# A stand-in renderer that ends at once: the probe, which started with no arguments prints its
# usage and exits.
host_install "$VARNOLT_PROBE"

for arguments in /a "/a 1234" /x s; do
    host_start quick "$arguments"
    e2e_wait_exit quick 15
    e2e_expect_eq "exit code for '$arguments'" 0 "$E2E_STATUS"
done
# Nothing of theirs showed: any window of the host would still be mapped or remembered by X.
e2e_expect_eq "windows left by the quick starts" "" "$(xdotool search --name 'Varnolt' 2>/dev/null || true)"

host_start saver /s
e2e_wait_window Varnolt_Main 20 >/dev/null
for arguments in /s /c /p "" /x; do
    host_start second "$arguments"
    e2e_wait_exit second 15
    e2e_expect_eq "second start '$arguments'" 0 "$E2E_STATUS"
    e2e_expect_eq "message boxes" 0 "$(e2e_probe window 'Varnolt (Screen Saver)')"
done
e2e_expect_eq "saver windows" 1 "$(e2e_probe window Varnolt_Main)"
xdotool mousemove 500 400
e2e_wait_exit saver 10
host_expect_none_left
