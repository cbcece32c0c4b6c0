#!/bin/bash
# The dialog's other ways out: the close box, Alt+F4, Esc and Enter end the host at once, as OK
# does.
# A bare Xvfb has no window manager to draw the title bar, so the close box is pressed with
# the message it sends (WM_SYSCOMMAND, SC_CLOSE).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_credits_lib.sh"

e2e_init host-credits-close
e2e_start_xvfb 1024x768x24
credits_make_folder

credits_start closebox /c
credits_wait_burning "$(credits_wait_dialog)"
e2e_probe close-box "$CREDITS_CAPTION" || e2e_fail "varnolt_probe found no dialog"
e2e_wait_exit closebox 5
e2e_expect_eq "exit code after the close box" 0 "$E2E_STATUS"
e2e_wait_no_window "$CREDITS_CAPTION" 10

# Alt+F4, and the keys every dialog answers: Esc as the close box, Enter as the default button.
for key in alt+F4 Escape Return; do
    credits_start "$key" /c
    window=$(credits_wait_dialog)
    credits_wait_burning "$window"
    # A click inside gives the dialog the keyboard; the picture area does nothing with it.
    credits_click "$window" 200 100
    e2e_key "$key"
    e2e_wait_exit "$key" 5
    e2e_expect_eq "exit code after $key" 0 "$E2E_STATUS"
    e2e_wait_no_window "$CREDITS_CAPTION" 10
done
