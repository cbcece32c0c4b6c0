#!/bin/bash
# The renderer on a display that stands for the user's own, as demo.sh --display runs it: the
# screen-saver settings and the display mode Wine changes come back however the run ends.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# True when the X screen-saver timeout reads $1.
saverTimeoutIs() {
    [[ $(xset q | awk '/timeout:/ && /cycle:/ { print $2 }') == "$1" ]]
}

# True when the screen is $1 (WIDTH x HEIGHT, as xrandr prints it).
screenIs() {
    xrandr -q | head -n 1 | grep -q "current $1,"
}

# demo.sh's run on its own display, ended as case $1 says.
body() {
    local how=$1
    e2e_init "display-state-$how"
    e2e_keep_x_state
    export VARNOLT_WINE_DISPLAY=$DISPLAY
    e2e_run_renderer renderer "$VARNOLT_RENDERER" 60
    if [[ $how == refused ]]; then
        e2e_wait_exit renderer 30
        e2e_expect_eq "exit code on a screen that refuses 1024 x 768" 1 "$E2E_STATUS"
    else
        e2e_wait_window test 30 >/dev/null
        # The mode switch shows that this display can switch, as the user's may.
        e2e_poll 10 screenIs "1024 x 768" || e2e_fail "the renderer did not switch the mode"
    fi
    # Without this change the test would prove nothing.
    e2e_poll 10 saverTimeoutIs 0 || e2e_fail "Wine left the screen-saver timeout alone"
    case $how in
        escape)
            e2e_key Escape
            e2e_wait_exit renderer 30
            e2e_expect_eq "exit code after Esc" 0 "$E2E_STATUS" ;;
        kill)
            local pid
            pid=$(e2e_unix_pids Varnolt.dll)
            [[ $pid =~ ^[0-9]+$ ]] || e2e_fail "cannot find the renderer's process ($pid)"
            kill -KILL "$pid"
            e2e_wait_exit renderer 30 ;;
        interrupt | hangup)
            # Wait for the signal where the trap can run at once.
            echo "$E2E_DIR" >"$E2E_READY"
            sleep 60 &
            wait $! ;;
    esac
}

if [[ ${1:-} == --body ]]; then
    body "$2"
    exit 0
fi

[[ -n ${VARNOLT_RENDERER:-} && -n ${VARNOLT_PROBE:-} ]] ||
    { echo "VARNOLT_RENDERER and VARNOLT_PROBE must be set" >&2; exit 2; }
here=$(dirname "$(readlink -f "$0")")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnolt-e2e-display-state.XXXXXX")
userXvfb=""
bodyPid=""
endAll() {
    [[ -z $bodyPid ]] || { kill "$bodyPid" 2>/dev/null; wait "$bodyPid" 2>/dev/null; }
    [[ -z $userXvfb ]] || "$here/../scripts/wine/xvfb" stop "$userXvfb"
    rm -rf "$scratch"
}
trap endAll EXIT
trap 'exit 124' TERM
trap 'exit 130' INT

fail() {
    echo "display-state ($how): FAIL: $*" >&2
    exit 1
}

# The state a user might have: a timeout of 600 s, no blanking, and a mode other than the
# renderer's (Xvfb offers one mode; a second is added to switch from). How, screen, exit code.
cases=(
    "escape 1024x768x24 0"
    "kill 1024x768x24 0"
    "refused 1280x1024x24 0"
    "interrupt 1024x768x24 130"
    "hangup 1024x768x24 129"
)
for entry in "${cases[@]}"; do
    read -r how size expected <<<"$entry"
    read -r DISPLAY userXvfb < <("$here/../scripts/wine/xvfb" start "$size" -noreset)
    export DISPLAY
    xset s 600 300 s noblank s noexpose
    if [[ $size == 1024x768x24 ]]; then
        xrandr --newmode 800x600 40 800 840 968 1056 600 601 605 628
        xrandr --addmode screen 800x600
        xrandr --output screen --mode 800x600
    fi
    before=$(xset q | grep -A2 '^Screen Saver:'; xrandr -q | head -n 2)

    ready=$scratch/$how.ready
    # A group of its own, as a command typed at a terminal gets; a background job without
    # one would ignore SIGINT.
    set -m
    E2E_READY=$ready VARNOLT_E2E_BUDGET=60 bash "$0" --body "$how" &
    bodyPid=$!
    set +m
    if [[ $how == interrupt || $how == hangup ]]; then
        e2e_poll 60 test -e "$ready" || fail "the run did not get going"
        # Ctrl-C reaches every process of the group; a hang-up, the script.
        if [[ $how == interrupt ]]; then kill -INT -- "-$bodyPid"; else kill -HUP "$bodyPid"; fi
    fi
    e2e_poll 80 e2e__has_exited "$bodyPid" || fail "the run did not end"
    status=0
    wait "$bodyPid" || status=$?
    bodyPid=""
    ((status == expected)) || fail "the run exited with $status, not $expected"
    # An interrupted run keeps its logs for the user; here they are of no use.
    [[ ! -s $ready ]] || rm -rf "$(cat "$ready")"

    after=$(xset q | grep -A2 '^Screen Saver:'; xrandr -q | head -n 2)
    [[ $after == "$before" ]] || fail "the display was not put back: before
$before
after
$after"
    "$here/../scripts/wine/xvfb" stop "$userXvfb"
    userXvfb=""
    echo "display-state ($how): settings and mode put back"
done
