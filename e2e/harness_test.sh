#!/bin/bash
# The harness itself: a private Xvfb showing a known desktop, varnolt_probe under Wine seeing
# that desktop and driving a window, screenshots read back, and nothing left running after a
# test that fails on purpose, not even the folder of its Wine server.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# The body, run as a test of its own; with E2E_FAIL_AT_END=1 it only opens a window and fails.
body() {
    e2e_init harness
    echo "$WINEPREFIX $E2E_DIR" >"$E2E_REPORT"
    e2e_start_xvfb 1024x768x24
    echo "$E2E_XVFB_PID" >>"$E2E_REPORT"
    if [[ ${E2E_FAIL_AT_END:-0} == 1 ]]; then
        e2e_wine_start notepad "$VARNOLT_PROBE" run 'C:\windows\notepad.exe' 60000
        e2e_wait_window 'Untitled - Notepad' 20 >/dev/null
        "$E2E_WINE/prefix" server-folder "$WINEPREFIX" >>"$E2E_REPORT"
        e2e_fail "failing on purpose with notepad still running"
    fi

    local desktop="$E2E_DIR/desktop.png"
    convert -size 1024x768 xc:'rgb(32,64,128)' \
        -fill 'rgb(255,0,0)' -draw 'rectangle 0,0 511,383' \
        -fill 'rgb(0,255,0)' -draw 'rectangle 512,384 1023,767' "$desktop"
    e2e_set_root_picture "$desktop"

    # What a capture through GetDC and BitBlt sees is the root window's picture.
    local cases=("10 10:255 0 0" "1000 700:0 255 0" "900 100:32 64 128" "100 700:32 64 128")
    local entry point
    for entry in "${cases[@]}"; do
        read -r -a point <<<"${entry%%:*}"
        e2e_expect_eq "desktop pixel at ${entry%%:*}" "${entry#*:}" \
            "$(e2e_probe desktop-pixel "${point[@]}")"
    done

    e2e_expect_eq "screen saver flag of a new prefix" 1 "$(e2e_probe saver-active)"
    "$E2E_WINE/prefix" server-folder "$WINEPREFIX" >>"$E2E_REPORT"
    e2e_expect_eq "window that does not exist" 0 "$(e2e_probe window 'no such window')"
    local status=0
    e2e_probe close 'no such window' || status=$?
    e2e_expect_eq "close without a window" 1 "$status"
    status=0
    e2e_probe frobnicate 2>/dev/null || status=$?
    e2e_expect_eq "unknown command" 2 "$status"

    # A child's exit code comes back through run: the probe started bare exits with 2.
    status=0
    local output
    output=$(e2e_probe run "$(e2e_winpath "$VARNOLT_PROBE")" 20000 2>/dev/null) || status=$?
    e2e_expect_eq "child's exit code" 2 "$status"
    e2e_expect_eq "run's report" "exit 2" "$output"

    # A windowed child: found by caption through X and through Win32, then closed by WM_CLOSE.
    e2e_wine_start notepad "$VARNOLT_PROBE" run 'C:\windows\notepad.exe' 30000
    e2e_wait_window 'Untitled - Notepad' 20 >/dev/null
    e2e_expect_eq "notepad seen by Win32" 1 "$(e2e_probe window 'Untitled - Notepad')"
    # A caption is matched as it stands: not as a pattern, not in another case.
    local caption
    for caption in 'Untitled - Notepad:1' 'untitled - notepad:0' 'Untitled . Notepad:0' \
        'Untitled - Note:0' '.*:0'; do
        e2e_expect_eq "windows titled '${caption%:*}'" "${caption##*:}" \
            "$(e2e_window_count "${caption%:*}")"
    done
    e2e_screenshot "$E2E_DIR/with-notepad.png"
    local changed
    changed=$(compare -metric AE "$desktop" "$E2E_DIR/with-notepad.png" null: 2>&1) || true
    ((changed > 1000)) || e2e_fail "the screenshot shows no window over the desktop ($changed)"
    e2e_probe close 'Untitled - Notepad'
    e2e_wait_exit notepad 20
    e2e_expect_eq "notepad's exit code after WM_CLOSE" 0 "$E2E_STATUS"
    e2e_expect_eq "run's report for notepad" "exit 0" "$(tr -d '\r' <"$E2E_DIR/notepad.out")"
    e2e_wait_no_window 'Untitled - Notepad' 10

    # A child that outlives its time is ended.
    status=0
    output=$(e2e_probe run 'C:\windows\notepad.exe' 1500) || status=$?
    e2e_expect_eq "run past its timeout" 124 "$status"
    e2e_expect_eq "run's report on timeout" timeout "$output"

    e2e_screenshot "$E2E_DIR/last.png"
    e2e_expect_eq "screenshot pixel" "0 255 0" "$(e2e_pixel "$E2E_DIR/last.png" 1000 700)"
    e2e_expect_eq "screenshot region" "255 0 0" \
        "$(e2e_region_mean "$E2E_DIR/last.png" 100x100+200+200)"

}

# True while any process still has a file of prefix $1 open, as every Wine process does.
prefixInUse() {
    [[ -n $(find /proc/[0-9]*/fd /proc/[0-9]*/cwd -maxdepth 1 -lname "$1*" 2>/dev/null) ]]
}

if [[ ${1:-} == --body ]]; then
    body
    exit 0
fi

# The outer test runs the body twice: once to pass, once failing on purpose with a window
# open, and checks that each left nothing running and kept files only after the failure.
[[ -n ${VARNOLT_PROBE:-} ]] || { echo "VARNOLT_PROBE is not set" >&2; exit 2; }
report=$(mktemp "${TMPDIR:-/tmp}/varnolt-e2e-harness-report.XXXXXX")
trap 'rm -f "$report"' EXIT
for failAtEnd in 0 1; do
    status=0
    E2E_REPORT=$report E2E_FAIL_AT_END=$failAtEnd bash "$0" --body || status=$?
    serverFolder=""
    { read -r prefix scratch; read -r xvfb; read -r serverFolder; } <"$report"
    if ((status != failAtEnd)); then
        echo "harness body (fail at end: $failAtEnd) exited with $status" >&2
        exit 1
    fi
    if kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb $xvfb is still running" >&2
        exit 1
    fi
    if prefixInUse "$prefix"; then
        echo "processes of $prefix are still running" >&2
        exit 1
    fi
    [[ ! -e $prefix ]] || { echo "prefix $prefix was not removed" >&2; exit 1; }
    [[ -n $serverFolder ]] || { echo "the body did not report its server folder" >&2; exit 1; }
    # Debian's Wine makes a folder for each prefix around the server's own: both must go.
    parent=$(dirname "$serverFolder")
    if [[ -e $serverFolder ]] || { [[ $(basename "$parent") == wine-* ]] && [[ -e $parent ]]; }; then
        echo "Wine's server folder $serverFolder (or its parent) was left behind" >&2
        exit 1
    fi
    if ((failAtEnd)); then
        [[ -f $scratch/notepad.out ]] || { echo "logs of the failed test were not kept" >&2; exit 1; }
        rm -rf "$scratch"
    else
        [[ ! -e $scratch ]] || { echo "$scratch was not removed" >&2; exit 1; }
    fi
done
echo "harness: all checks passed"
