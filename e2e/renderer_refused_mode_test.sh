#!/bin/bash
# On a 1280 x 1024 screen Wine refuses 1024 x 768 at every depth: the renderer ends with exit
# code 1 and leaves no window behind. (Wine's own exclusive mode has switched the screen saver
# off by then, and nothing switches it on again, so the flag is not checked here.)
set -euo pipefail
source "$(dirname "$0")/lib.sh"

e2e_init renderer-refused-mode
e2e_start_xvfb 1280x1024x24
[[ -n ${VARNOLT_RENDERER:-} ]] || e2e_fail "VARNOLT_RENDERER is not set"

e2e_run_renderer renderer "$VARNOLT_RENDERER" 60
e2e_wait_exit renderer 30
e2e_expect_eq "exit code when the mode is refused" 1 "$E2E_STATUS"
e2e_expect_eq "renderer window seen by Win32" 0 "$(e2e_probe window test)"
e2e_wait_no_window test 5
