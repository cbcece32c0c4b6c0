#!/bin/bash
# With no readable Varnolt.dll beside it (none, or a folder of that name) the host shows its
# message box with the exact Japanese text, starts nothing, and ends when the box is closed.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

message='Varnolt.dll が同じﾌｫﾙﾀﾞに見つかりません！'

e2e_init host-missing-renderer
e2e_start_xvfb 1024x768x24
host_prepare_prefix
host_install none

host__message_shown() {
    [[ $(e2e_probe message-text "Varnolt (Screen Saver)") == "$message" ]]
}

run=0
for arguments in /s /c s; do
    for missing in none folder; do
        run=$((run + 1))
        rm -rf "$HOST_DIR/Varnolt.dll"
        [[ $missing == folder ]] && mkdir "$HOST_DIR/Varnolt.dll"
        e2e_log "argument text '$arguments', renderer $missing"
        host_start "saver$run" "$arguments"
        e2e_poll 20 host__message_shown ||
            e2e_fail "no message box reading '$message' (got '$(e2e_probe message-text "Varnolt (Screen Saver)")')"
        ((run == 1)) && e2e_screenshot "$E2E_DIR/message.png"
        e2e_expect_eq "saver windows beside the message" 0 "$(e2e_probe window Varnolt_Main)"
        e2e_expect_eq "credits dialogs beside the message" 0 "$(e2e_probe window 'Varnolt(ScreenSaver)')"
        e2e_expect_eq "renderers beside the message" 0 "$(host_processes Varnolt.dll)"
        # The box's close box sends it WM_CLOSE, as does its OK button's Esc.
        e2e_probe close "Varnolt (Screen Saver)" || e2e_fail "no message box to close"
        e2e_wait_exit "saver$run" 10
        e2e_expect_eq "host exit code" 0 "$E2E_STATUS"
    done
done
host_expect_none_left
