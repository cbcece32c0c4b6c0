#!/bin/bash
# Clicking the link hands the configured home-page address to the shell's "open" verb, and the
# dialog stays open and keeps burning. A handler registered for the address's scheme in this
# test's prefix records what it is given.
#
#   host_credits_link_test.sh ADDRESS
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_credits_lib.sh"

address=${1:?usage: host_credits_link_test.sh ADDRESS}
scheme=${address%%:*}
e2e_init host-credits-link
e2e_start_xvfb 1024x768x24
credits_make_folder

calls="$E2E_DIR/calls.txt"
e2e_wine reg add "HKCR\\$scheme\\shell\\open\\command" /ve /f \
    /d "\"$(e2e_winpath "$VARNOLT_PROBE")\" record \"$(e2e_winpath "$E2E_DIR")\\calls.txt\" \"%1\"" \
    >/dev/null 2>&1 || e2e_fail "could not register a handler for $scheme"

credits_start host /c
window=$(credits_wait_dialog)
credits_wait_burning "$window"
# The link's text starts at client (8, 248) and is 13 pixels high.
credits_click "$window" 20 254
e2e_poll 20 test -f "$calls" || e2e_fail "the shell was not asked to open anything"
e2e_expect_eq "address handed to the shell" "$address" "$(tr -d '\r' <"$calls")"

# Still open and still burning: two screenshots of the picture area differ.
e2e_screenshot "$E2E_DIR/after-1.png"
sleep 0.5
e2e_screenshot "$E2E_DIR/after-2.png"
changed=$(compare -metric AE "$E2E_DIR/after-1.png" "$E2E_DIR/after-2.png" null: 2>&1 || true)
[[ $(e2e_probe window "$CREDITS_CAPTION") == 1 ]] || e2e_fail "the dialog closed after the link"
((${changed%% *} > 1000)) || e2e_fail "the fire stopped after the link ($changed pixels changed)"

e2e_probe close "$CREDITS_CAPTION" || e2e_fail "varnolt_probe found no dialog to close"
e2e_wait_exit host 5
