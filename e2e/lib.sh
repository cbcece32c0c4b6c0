# The end-to-end harness: Windows programs under Wine on a private headless X server, watched
# through screenshots. Source it from a bash test script; every wait has a deadline, and
# everything a test starts is ended when the script exits, passes or fails.
#
# Set up
#   e2e_init NAME            scratch folder $E2E_DIR, a private Wine prefix cloned from the
#                            shared one ($WINEPREFIX), the cleanup trap, and a watchdog that
#                            fails the test after $VARNOLT_E2E_BUDGET seconds (default 120)
#   e2e_begin NAME           the same without the Wine prefix, for tests of native programs
#   e2e_start_xvfb [SIZE]    a private Xvfb, WIDTHxHEIGHTxDEPTH (default 1024x768x24); sets
#                            $DISPLAY, $E2E_WIDTH, $E2E_HEIGHT and $E2E_DEPTH. A second call
#                            replaces the first (and its Xephyr); end the Wine session before it
#   e2e_start_xephyr XEPHYR-ARGS..
#                            a nested X server inside the Xvfb (for several monitors: +xinerama
#                            and one -screen each, -origin X,Y before a screen to place it);
#                            sets $DISPLAY, $E2E_WIDTH and $E2E_HEIGHT to its whole screen. A
#                            second call replaces the first; end the Wine session before it
#   e2e_set_root_picture FILE [REGION..]
#                            show FILE (exactly the screen's size) as the desktop picture and
#                            check that a screenshot shows it; Wine's screen capture then sees
#                            it too. FILE may have more bits a channel or transparency (over
#                            black); the screen shows 8 bits a channel. With REGIONs (WxH+X+Y)
#                            only they are compared: where no monitor is, the screen of several
#                            monitors keeps stale pixels
#   e2e_keep_x_state         save the screen-saver settings and display mode of $DISPLAY, and
#                            put them back at exit, once every program has ended
# Programs (under scripts/wine/run, on $DISPLAY)
#   e2e_wine PROGRAM ARGS..  run to the end; its output is ours, its exit code returned
#   e2e_wine_start NAME PROGRAM ARGS..
#                            start in the background; output in $E2E_DIR/NAME.out and .err
#   e2e_wait_exit NAME SECONDS
#                            wait for a started program; sets $E2E_STATUS to its exit code
#   e2e_probe ARGS..         run varnolt_probe ($VARNOLT_PROBE) and print its output
#   e2e_run_renderer NAME PATH SECONDS
#                            start PATH with no arguments via "varnolt_probe run", as the
#                            screen-saver host does; e2e_wait_exit then gives PATH's exit code
#   e2e_winpath PATH         print PATH as Windows sees it (drive Z:)
#   e2e_unix_pids NAME       print the Unix process ids of this test's Windows programs whose
#                            executable is named NAME (Varnolt.dll), one a line
# Looking and typing
#   e2e_wait_window CAPTION SECONDS       print the X window id of a window titled CAPTION
#   e2e_wait_no_window CAPTION SECONDS    wait until no X window has that title
#   e2e_key KEY              type KEY (xdotool key names: Escape, Return) into the focus
#   e2e_screenshot FILE      save the screen (import -window root) as FILE
#   e2e_pixel FILE X Y       print the pixel at (X, Y) of FILE as "R G B"
#   e2e_region_mean FILE GEOMETRY
#                            print the mean colour of a region (WxH+X+Y) as "R G B"
# Checks and waits
#   e2e_poll SECONDS COMMAND ARGS..       run COMMAND every 0.1 s until it succeeds
#   e2e_expect_eq WHAT EXPECTED ACTUAL    fail unless equal
#   e2e_fail MESSAGE         report, keep the scratch folder for inspection, and exit 1
#   e2e_log MESSAGE          a progress line on stderr
#
# Environment: VARNOLT_PROBE (path of varnolt_probe.exe), VARNOLT_E2E_BUDGET (seconds),
# VARNOLT_E2E_KEEP=1 keeps the scratch folder of a passing test too, VARNOLT_E2E_OUT (a folder
# that receives the screenshots).

E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
E2E_WINE=$E2E_ROOT/scripts/wine
E2E_DIR=""
E2E_NAME=""
E2E_XVFB_PID=""
E2E_XEPHYR_PID=""
E2E_XVFB_DISPLAY=""
E2E_WIDTH=""
E2E_HEIGHT=""
E2E_DEPTH=24
E2E_WATCHDOG=""
E2E_STATUS=""
E2E_FAILED=0
E2E_X_STATE=""
E2E_X_STATE_DISPLAY=""
declare -A E2E_PIDS=()

e2e_log() {
    echo "[$E2E_NAME] $*" >&2
}

e2e_fail() {
    E2E_FAILED=1
    e2e_log "FAIL: $*"
    exit 1
}

e2e_expect_eq() {
    [[ $2 == "$3" ]] || e2e_fail "$1: expected '$2', got '$3'"
}

e2e_poll() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

e2e__cleanup() {
    local status=$?
    trap - EXIT
    # Cleaning up goes on past any failure, and past a second Ctrl-C: the display must come back.
    trap '' INT TERM HUP
    set +e
    local name pid
    for name in "${!E2E_PIDS[@]}"; do
        pid=${E2E_PIDS[$name]}
        kill "$pid" 2>/dev/null && e2e_log "ended $name (process $pid): still running"
    done
    # wineserver -k ends every Windows process of the private prefix, the renderer included.
    [[ -n ${WINEPREFIX:-} && -d $WINEPREFIX ]] && "$E2E_WINE/prefix" stop "$WINEPREFIX"
    for pid in "${E2E_PIDS[@]}"; do
        wait "$pid" 2>/dev/null
    done
    # Only now: a Wine program still running could change the display again.
    if [[ -n $E2E_X_STATE ]] &&
        ! DISPLAY=$E2E_X_STATE_DISPLAY "$E2E_WINE/x-state" restore "$E2E_X_STATE"; then
        e2e_log "FAIL: display $E2E_X_STATE_DISPLAY was not put back as it was"
        ((status != 0)) || status=1
    fi
    [[ -n $E2E_XEPHYR_PID ]] && "$E2E_WINE/xvfb" stop "$E2E_XEPHYR_PID"
    [[ -n $E2E_XVFB_PID ]] && "$E2E_WINE/xvfb" stop "$E2E_XVFB_PID"
    if [[ -n $E2E_WATCHDOG ]]; then
        kill "$E2E_WATCHDOG" 2>/dev/null
        wait "$E2E_WATCHDOG" 2>/dev/null
    fi
    ((status == 0)) || E2E_FAILED=1
    if [[ -n $E2E_DIR ]]; then
        [[ -n ${WINEPREFIX:-} ]] && "$E2E_WINE/prefix" remove "$WINEPREFIX"
        if ((E2E_FAILED)) || [[ ${VARNOLT_E2E_KEEP:-0} == 1 ]]; then
            # The logs and screenshots stay for inspection; the prefix can always be made again.
            e2e_log "kept $E2E_DIR"
        else
            rm -rf "$E2E_DIR"
        fi
    fi
    exit "$status"
}

e2e_init() {
    e2e_begin "$1"
    WINEPREFIX=$("$E2E_WINE/prefix" clone "$E2E_DIR/prefix") || e2e_fail "no Wine prefix"
    export WINEPREFIX
}

e2e_begin() {
    E2E_NAME=$1
    trap e2e__cleanup EXIT
    trap 'e2e_log "interrupted"; exit 130' INT
    trap 'e2e_log "out of time (watchdog or ctest)"; exit 124' TERM
    trap 'e2e_log "hung up"; exit 129' HUP
    E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/varnolt-e2e-$E2E_NAME.XXXXXX")
    # A test without Wine keeps none from the caller's environment.
    unset WINEPREFIX
    local budget=${VARNOLT_E2E_BUDGET:-120} parent=$$
    # The watchdog ends a test stuck beyond all its deadlines while the trap can still run.
    (
        sleep "$budget" &
        trap 'kill $! 2>/dev/null; exit 0' TERM
        wait $!
        kill -TERM "$parent"
    ) </dev/null >/dev/null 2>&1 &
    E2E_WATCHDOG=$!
    e2e_log "scratch $E2E_DIR"
}

e2e_start_xvfb() {
    local size=${1:-1024x768x24} started display
    if [[ -n $E2E_XVFB_PID ]]; then
        [[ -z $E2E_XEPHYR_PID ]] || "$E2E_WINE/xvfb" stop "$E2E_XEPHYR_PID"
        "$E2E_WINE/xvfb" stop "$E2E_XVFB_PID"
        E2E_XEPHYR_PID=""
        E2E_XVFB_PID=""
    fi
    # -noreset: an X server that resets when its last client leaves forgets the root picture.
    started=$("$E2E_WINE/xvfb" start "$size" -noreset) || e2e_fail "could not start Xvfb $size"
    read -r display E2E_XVFB_PID <<<"$started"
    E2E_XVFB_DISPLAY=$display
    export DISPLAY=$display
    export VARNOLT_WINE_DISPLAY=$display
    E2E_WIDTH=${size%%x*}
    E2E_HEIGHT=${size#*x}
    E2E_HEIGHT=${E2E_HEIGHT%%x*}
    E2E_DEPTH=${size##*x}
    e2e_log "Xvfb $size on $DISPLAY"
}

e2e_start_xephyr() {
    [[ -n $E2E_XVFB_PID ]] || e2e_fail "Xephyr runs inside the test's Xvfb: start that first"
    if [[ -n $E2E_XEPHYR_PID ]]; then
        "$E2E_WINE/xvfb" stop "$E2E_XEPHYR_PID"
        E2E_XEPHYR_PID=""
    fi
    local started display size
    started=$(DISPLAY=$E2E_XVFB_DISPLAY "$E2E_WINE/xvfb" nest -noreset "$@") ||
        e2e_fail "could not start Xephyr $*"
    read -r display E2E_XEPHYR_PID <<<"$started"
    export DISPLAY=$display
    export VARNOLT_WINE_DISPLAY=$display
    size=$(xdpyinfo | awk '/dimensions:/ { print $2 }')
    E2E_WIDTH=${size%x*}
    E2E_HEIGHT=${size#*x}
    e2e_log "Xephyr $* on $DISPLAY, $size in all"
}

e2e_keep_x_state() {
    [[ -n ${DISPLAY:-} ]] || e2e_fail "no X display to keep"
    "$E2E_WINE/x-state" save "$E2E_DIR/x-state" || e2e_fail "cannot save the state of $DISPLAY"
    E2E_X_STATE=$E2E_DIR/x-state
    E2E_X_STATE_DISPLAY=$DISPLAY
    e2e_log "saved the state of $DISPLAY: $(tr '\n' ';' <"$E2E_X_STATE")"
}

e2e_screenshot() {
    import -window root "$1" || e2e_fail "screenshot $1 failed"
    if [[ -n ${VARNOLT_E2E_OUT:-} ]]; then
        mkdir -p "$VARNOLT_E2E_OUT"
        cp "$1" "$VARNOLT_E2E_OUT/$E2E_NAME-$(basename "$1")"
    fi
}

e2e_pixel() {
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)] %[fx:int(255*p{$2,$3}.g+0.5)] %[fx:int(255*p{$2,$3}.b+0.5)]" info:
}

e2e_region_mean() {
    convert "$1" -crop "$2" +repage -format "%[fx:int(255*mean.r+0.5)] %[fx:int(255*mean.g+0.5)] %[fx:int(255*mean.b+0.5)]" info:
}

e2e__screen_shows() {
    local picture=$1 fuzz=$2 shot="$E2E_DIR/root-check.png" difference region
    shift 2
    import -window root "$shot" 2>/dev/null || return 1
    (($#)) || set -- "${E2E_WIDTH}x$E2E_HEIGHT+0+0"
    for region in "$@"; do
        difference=$(compare -metric AE -fuzz "$fuzz" "$picture[$region]" "$shot[$region]" null: 2>&1) ||
            true
        [[ $difference == 0 ]] || return 1
    done
}

e2e_set_root_picture() {
    local picture=$1 size shown="$E2E_DIR/root-picture.png" fuzz=0
    shift
    size=$(identify -format '%wx%h' "$picture") || e2e_fail "cannot read $picture"
    [[ $size == "${E2E_WIDTH}x$E2E_HEIGHT" ]] ||
        e2e_fail "$picture is $size; the screen is ${E2E_WIDTH}x$E2E_HEIGHT"
    # The screen holds 8 bits a channel at most: compare against what it can show.
    convert "$picture" -background black -alpha remove -alpha off -depth 8 "PNG24:$shown" ||
        e2e_fail "cannot convert $picture"
    ((E2E_DEPTH >= 24)) || fuzz=4%
    # display sets the root window's background and leaves; its exit status says nothing.
    display -window root "$shown" </dev/null >/dev/null 2>&1 || true
    e2e_poll 10 e2e__screen_shows "$shown" "$fuzz" "$@" || e2e_fail "the screen does not show $picture"
}

e2e_winpath() {
    local path
    path=$(readlink -f "$1")
    echo "Z:${path//\//\\}"
}

e2e_unix_pids() {
    local proc program
    # Wine names a program's Unix process after its Windows path; the prefix tells ours apart.
    for proc in /proc/[0-9]*; do
        { tr '\0' '\n' <"$proc/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
            program=$(tr '\0' '\n' <"$proc/cmdline" | head -n 1) &&
            [[ ${program,,} == *[\\/]"${1,,}" ]] && basename "$proc"; } 2>/dev/null || true
    done
}

e2e_wine() {
    "$E2E_WINE/run" "$@"
}

e2e_wine_start() {
    local name=$1
    shift
    # Started programs are not run twice: a renderer started again would take the screen anew.
    VARNOLT_WINE_RETRY=0 "$E2E_WINE/run" "$@" </dev/null >"$E2E_DIR/$name.out" 2>"$E2E_DIR/$name.err" &
    E2E_PIDS[$name]=$!
    e2e_log "started $name: $* (process $!)"
}

e2e_wait_exit() {
    local name=$1 seconds=$2 pid=${E2E_PIDS[$1]:-}
    [[ -n $pid ]] || e2e_fail "nothing called $name was started"
    e2e_poll "$seconds" e2e__has_exited "$pid" || e2e_fail "$name still running after ${seconds}s"
    E2E_STATUS=0
    wait "$pid" || E2E_STATUS=$?
    unset "E2E_PIDS[$name]"
    # Wine's loader may crash as the probe ends (see scripts/wine/run); the probe has printed
    # the code of the program it ran by then.
    local reported
    reported=$(tr -d '\r' <"$E2E_DIR/$name.out" 2>/dev/null | sed -n 's/^exit \([0-9]*\)$/\1/p')
    if [[ $E2E_STATUS == 139 && -n $reported ]]; then
        e2e_log "wine crashed as $name ended; the probe reported exit $reported"
        E2E_STATUS=$reported
    fi
    e2e_log "$name exited with $E2E_STATUS"
}

e2e__has_exited() {
    ! kill -0 "$1" 2>/dev/null || [[ $(ps -o stat= -p "$1" 2>/dev/null) == Z* ]]
}

e2e_probe() {
    [[ -n ${VARNOLT_PROBE:-} ]] || e2e_fail "VARNOLT_PROBE is not set"
    "$E2E_WINE/run" "$VARNOLT_PROBE" "$@" </dev/null | tr -d '\r'
    return "${PIPESTATUS[0]}"
}

e2e_run_renderer() {
    local name=$1 path=$2 seconds=$3
    [[ -n ${VARNOLT_PROBE:-} ]] || e2e_fail "VARNOLT_PROBE is not set"
    [[ -f $path ]] || e2e_fail "no program at $path"
    e2e_wine_start "$name" "$VARNOLT_PROBE" run "$(e2e_winpath "$path")" $((seconds * 1000))
}

e2e__window_id() {
    xdotool search --name "^$1\$" 2>/dev/null | head -n 1
}

e2e__window_appears() {
    [[ -n $(e2e__window_id "$1") ]]
}

e2e_wait_window() {
    e2e_poll "$2" e2e__window_appears "$1" || e2e_fail "no window titled '$1' within $2 s"
    e2e__window_id "$1"
}

e2e__window_gone() {
    ! e2e__window_appears "$1"
}

e2e_wait_no_window() {
    e2e_poll "$2" e2e__window_gone "$1" || e2e_fail "a window titled '$1' is still there after $2 s"
}

e2e_key() {
    xdotool key "$1" || e2e_fail "xdotool key $1 failed"
}
