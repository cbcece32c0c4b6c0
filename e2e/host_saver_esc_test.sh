#!/bin/bash
# A renderer that ends by itself (Esc) leaves the host showing its copy of the desktop, three
# pixels to the right with a black strip at the left edge, until the cursor leaves the band.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init host-saver-esc
e2e_start_xvfb 1024x768x24
host_prepare_prefix
e2e_set_root_picture "$E2E_ROOT/samples/desktop.png"
host_install
host_start saver /s
e2e_wait_window Varnolt_Main 20 >/dev/null
renderer=$(e2e_wait_window test 20)
host_wait_processes Varnolt.dll 1 10
# Wine's unmanaged windows take the focus only when given it.
xdotool windowfocus "$renderer" 2>/dev/null || true
e2e_key Escape
host_wait_processes Varnolt.dll 0 20
e2e_wait_no_window test 10
sleep 1
e2e_expect_eq "saver windows after Esc" 1 "$(e2e_probe window Varnolt_Main)"

host_expect_copy "$E2E_DIR/copy.png" "$E2E_ROOT/samples/desktop.png"

xdotool mousemove 500 400
e2e_wait_exit saver 10
e2e_expect_eq "host exit code" 0 "$E2E_STATUS"
host_expect_none_left
