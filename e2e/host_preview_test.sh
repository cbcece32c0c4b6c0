#!/bin/bash
# /p HWND: the host's preview window becomes a child of the given window (a borderless one of
# another process, as the display settings' preview area is), covers its client area, and the
# host ends when that window is destroyed. A parent that is no window, or the desktop, ends the
# host at once.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init host-preview
e2e_start_xvfb 1024x768x24
host_prepare_prefix
# No renderer: the preview never needs one.
host_install none

for size in "152 112" "300 200"; do
    read -r width height <<<"$size"
    e2e_wine_start parent "$VARNOLT_PROBE" parent "Preview Area" "$width" "$height" 60000
    e2e_wait_window "Preview Area" 20 >/dev/null
    handle=$(e2e_probe handle "Preview Area")
    run=0
    for form in "/p $handle" "/p:$handle"; do
        run=$((run + 1))
        e2e_log "preview with '$form' in a $width x $height area"
        host_start "preview$run" "$form"
        host_expect_preview_child "1 1 0 0 $width $height $width $height"
    done
    # The caption "Preview Window" takes no part in the instance test: both run side by side.
    e2e_expect_eq "preview hosts running" 2 "$(host_processes Varnolt.scr)"
    e2e_probe close "Preview Area"
    e2e_wait_exit parent 10
    for run in 1 2; do
        e2e_wait_exit "preview$run" 10
        e2e_expect_eq "host exit code when the parent went" 0 "$E2E_STATUS"
    done
done

# No number, 0, a number that names no window, one too large for 32 bits, and the desktop,
# which would get a full-screen preview that nothing ends.
desktop=$(e2e_probe desktop-handle)
for form in "/p abc" "/p" "/p 0" "/p 123456" "/p 99999999999" "/p $desktop"; do
    host_start garbage "$form"
    e2e_wait_exit garbage 10
    e2e_expect_eq "exit code for '$form'" 0 "$E2E_STATUS"
done
host_expect_none_left
