#!/bin/bash
# The saver as the system runs it (Varnolt.scr /s, the renderer beside it): a window captioned
# "Varnolt_Main" covers the screen, the renderer starts at the first tick, the cursor in the
# corner band keeps it running, and moving it out ends every renderer (here the host's and a
# second one) and the host. The screen-saver flag and the display mode read as they did before the run.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init host-saver-stop
e2e_start_xvfb 1024x768x24
host_prepare_prefix
e2e_set_root_picture "$E2E_ROOT/samples/desktop.png"
host_install
# A second renderer process: the probe under the renderer's name, idling until it is ended.
mkdir -p "$E2E_DIR/elsewhere"
cp "$VARNOLT_PROBE" "$E2E_DIR/elsewhere/Varnolt.dll"
e2e_wine_start second "$E2E_DIR/elsewhere/Varnolt.dll" idle 60000
host_wait_processes Varnolt.dll 1 20

flagBefore=$(e2e_probe saver-active)
modeBefore=$(e2e_probe display-mode)
host_start saver /s
window=$(e2e_wait_window Varnolt_Main 20)
host_expect_geometry "$window" "0 0 1024 768"
host_wait_processes Varnolt.dll 2 10

# Anywhere in the band along the right or the bottom edge, the saver goes on.
host_band_keeps Varnolt.dll 2 "1014 20" "20 758" "1023 767"

host_stop_timed 1013 757
e2e_wait_exit saver 10
e2e_expect_eq "host exit code" 0 "$E2E_STATUS"
e2e_wait_exit second 10
host_expect_none_left
e2e_expect_eq "screen-saver flag after the stop" "$flagBefore" "$(e2e_probe saver-active)"
e2e_expect_eq "display mode after the stop" "$modeBefore" "$(e2e_probe display-mode)"
