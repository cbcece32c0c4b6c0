#!/bin/bash
# Without the renderer the configure request shows the missing-renderer message instead of the
# dialog; with the dialog open, a second start of the host ends at once and shows nothing.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_credits_lib.sh"

e2e_init host-credits-instance
e2e_start_xvfb 1024x768x24

credits_make_folder no-renderer
credits_start missing /c
e2e_wait_window 'Varnolt (Screen Saver)' 30 >/dev/null
[[ $(e2e_probe window "$CREDITS_CAPTION") == 0 ]] || e2e_fail "the dialog opened without the renderer"
e2e_probe close 'Varnolt (Screen Saver)' || e2e_fail "varnolt_probe found no message box"
e2e_wait_exit missing 10
[[ $(e2e_probe window "$CREDITS_CAPTION") == 0 ]] || e2e_fail "the dialog opened after the message"

rm -rf "$CREDITS_DIR"
credits_make_folder
credits_start first /c
credits_wait_dialog >/dev/null
for argument in /c /s; do
    name=second${argument//[^a-z]/}
    credits_start "$name" "$argument"
    e2e_wait_exit "$name" 15
    e2e_expect_eq "exit code of a second start with $argument" 0 "$E2E_STATUS"
done
[[ $(e2e_window_count "$CREDITS_CAPTION") == 1 ]] || e2e_fail "a second dialog opened"
[[ $(e2e_probe window Varnolt_Main) == 0 ]] || e2e_fail "a saver window opened beside the dialog"
e2e_probe close "$CREDITS_CAPTION" || e2e_fail "varnolt_probe found no dialog to close"
e2e_wait_exit first 5
