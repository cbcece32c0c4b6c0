#!/bin/bash
# The configure request: /c and /c:1234 open the credits dialog centred across with a third of
# the free height above it; its fire spreads from the three lines in fire colours; a real click
# on OK ends the host at once.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_credits_lib.sh"

e2e_init host-credits-dialog
e2e_start_xvfb 1024x768x24
credits_make_folder

# On a 1024 x 768 screen at 96 dpi: (15360 - 6270) \ 2 = 4545 twips = 303 pixels across,
# (11520 - 4155) \ 3 = 2455 twips = 163.7 pixels down.
credits_expect_place() {
    local left top right bottom
    read -r left top right bottom < <(e2e_probe window-rect "$CREDITS_CAPTION") ||
        e2e_fail "$1: varnolt_probe finds no dialog"
    e2e_log "$1: dialog at $left, $top to $right, $bottom"
    ((left >= 302 && left <= 304)) || e2e_fail "$1: dialog left $left, expected 303"
    ((top >= 162 && top <= 165)) || e2e_fail "$1: dialog top $top, expected 163 or 164"
}

for argument in /c /c:1234; do
    name=host${argument//[^a-z0-9]/}
    credits_start "$name" "$argument"
    window=$(credits_wait_dialog)
    credits_expect_place "$argument"
    display=$(credits_display_geometry "$window")

    if [[ $argument == /c ]]; then
        # The glow spreads from the letters: a first screenshot once fire colours show, a
        # second one three seconds on.
        credits_wait_burning "$window"
        early=$(credits_lit_share "$E2E_DIR/burning.png" "$display")
        sleep 3
        e2e_screenshot "$E2E_DIR/later.png"
        later=$(credits_lit_share "$E2E_DIR/later.png" "$display")
        e2e_log "lit share of the picture area: $early, then $later"
        credits_greater "$later" "$(awk -v e="$early" 'BEGIN { print e + 0.05 }')" ||
            e2e_fail "the glow did not spread: lit share $early, then $later"
    else
        credits_wait_burning "$window"
    fi

    # OK: 97 x 25 pixels at client (312, 244).
    started=$(date +%s.%N)
    credits_click "$window" 360 256
    e2e_wait_exit "$name" 5
    e2e_log "$argument: the host ended $(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }') s after the OK click"
    e2e_expect_eq "$argument: exit code after OK" 0 "$E2E_STATUS"
    e2e_wait_no_window "$CREDITS_CAPTION" 10
done
