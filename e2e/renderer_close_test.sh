#!/bin/bash
# A close request (WM_CLOSE to the window captioned "test") ends the renderer with exit code 0,
# gives the display back and switches the screen saver on again.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/renderer_lib.sh"

e2e_init renderer-close
e2e_start_xvfb 1024x768x24
renderer_make_desktop "$E2E_DIR/desktop.png"
e2e_set_root_picture "$E2E_DIR/desktop.png"

renderer_start
renderer_wait_saver 0 "while the renderer runs"
e2e_probe close test || e2e_fail "varnolt_probe found no window to close"
e2e_wait_exit renderer 20
e2e_expect_eq "exit code after WM_CLOSE" 0 "$E2E_STATUS"
e2e_wait_no_window test 10
renderer_wait_saver 1 "after WM_CLOSE"
