# shellcheck shell=bash
# The harness of the X11 saver's end-to-end tests: varnolt on private headless X servers, under
# a real xscreensaver daemon or XSecureLock or on its own, watched through screenshots. It is
# e2e/lib.sh without Wine, plus the daemon. Source it from a bash test script; every wait has a
# deadline, and everything a test starts (X servers, daemon, programs, fixtures) is ended when
# the script exits, passes or fails.
#
# Set up
#   x11_init NAME            e2e_begin (scratch folder, cleanup trap, watchdog) and a copy of
#                            the program ($X11_PROGRAM) where the daemon's user can run it
#   e2e_start_xvfb, e2e_start_xephyr, e2e_set_root_picture, e2e_screenshot: as in e2e/lib.sh
#   x11_desktop FILE [WxH]   a desktop picture of that size (default the screen's): the sample
#                            desktop, and beside it on a wider screen a picture of its own
# The daemon (xscreensaver, as `nobody` when the test runs as root: it starts no program as root)
#   x11_start_daemon [grab|nograb] [PROGRAM-LINE..]
#                            write its ~/.xscreensaver (no splash, fade or lock, mode one, the
#                            programs: the copy of varnolt first, then each PROGRAM-LINE; with
#                            grab, grabDesktopImages on, else left at the system's default),
#                            start it and `xscreensaver-command -watch`, wait until it answers
#   x11_command ARGS..       xscreensaver-command ARGS (bounded)
#   x11_wait_watch REGEX SECONDS
#                            wait for a -watch line matching REGEX after the last one waited for
#   x11_deactivate           -deactivate, and wait until the daemon has unblanked and its
#                            graphics process has gone
#   x11_daemon_log_clean     fail if the daemon logged a program as crashed or abnormal
#   x11_gfx_pid              the daemon's graphics process (xscreensaver-gfx)
# The program
#   x11_start NAME ARGS..    start the copy of varnolt with ARGS; output in $E2E_DIR/NAME.out/.err
#   x11_program_pids         the running processes of the copy, one a line
#   x11_wait_programs COUNT SECONDS
#                            wait until exactly COUNT run; prints their ids
#   x11_wait_no_program PID.. SECONDS
#                            wait until none of those processes exists any more
#   x11_fixture ARGS..       the test's helper program ($VARNOLT_X11_FIXTURE)
#   x11_fixture_window NAME ARGS..
#                            x11_fixture window ARGS in the background as $E2E_PIDS[NAME]; sets
#                            $X11_WINDOW to the window's id
#   x11_top_windows          how many windows the root has as children
# Looking
#   x11_import ARGS..        ImageMagick's import, bounded (given no window, it waits for a click)
#   x11_changed FILE-A FILE-B REGION
#                            per mille of REGION's pixels that differ by more than 6 %
#   x11_wait_screen SECONDS TEST ARGS..
#                            take screenshots ($E2E_DIR/screen.png) until TEST ARGS.. FILE
#                            succeeds on one
#   x11_magenta_pixels FILE  how many pixels of FILE are magenta (within 8 %): the colour of the
#                            tests' own windows, which no desktop or flame shows
#   x11_keep_screen NAME     keep that screenshot as $E2E_DIR/NAME.png (and in $VARNOLT_E2E_OUT)
#   x11_shows DESKTOP MONITOR FILE
#                            FILE shows DESKTOP on MONITOR (WxH+X+Y) but for the first sparks
#   x11_burns DESKTOP MONITOR FILE
#                            MONITOR's centre has burnt, its left and right edges not yet
#
# Environment: VARNOLT (the program), VARNOLT_BURN (varnolt-burn), VARNOLT_X11_FIXTURE, and
# those of e2e/lib.sh.

source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

X11_PROGRAM=""
X11_BIN=""
X11_HOME=""
X11_RUN_AS=()
X11_WATCH_LINE=0
X11_WINDOW=""
X11_SAMPLE=$E2E_ROOT/samples/desktop.png

x11__cleanup() {
    local status=$? pid name
    trap - EXIT
    trap '' INT TERM HUP
    set +e
    # The daemon first, while the X server still runs: it ends its graphics process, which ends
    # the programs it started.
    for name in daemon watch; do
        pid=${E2E_PIDS[$name]:-}
        [[ -n $pid ]] || continue
        kill "$pid" 2>/dev/null
        e2e_poll 5 e2e__has_exited "$pid" || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        unset "E2E_PIDS[$name]"
    done
    # Whatever copy of the program is still running (an orphan of a killed graphics process,
    # or one the test started) is this test's.
    for pid in $(x11_program_pids); do
        e2e_log "ended the program $pid: still running"
        kill -KILL "$pid" 2>/dev/null
    done
    (exit "$status")
    e2e__cleanup
}

x11_init() {
    e2e_begin "$1"
    trap x11__cleanup EXIT
    [[ -x ${VARNOLT:-} ]] || e2e_fail "VARNOLT does not name the program"
    # The daemon's user may not enter the build folder (a clone under /root): it runs a copy.
    chmod 0711 "$E2E_DIR"
    X11_BIN=$E2E_DIR/bin
    X11_HOME=$E2E_DIR/home
    mkdir -p "$X11_BIN" "$X11_HOME"
    chmod 0755 "$X11_BIN"
    # The programs read the user's settings from HOME: the test's own, whoever runs it.
    export HOME=$X11_HOME
    unset XSCREENSAVER_WINDOW
    X11_PROGRAM=$X11_BIN/varnolt
    cp "$VARNOLT" "$X11_PROGRAM"
    chmod 0755 "$X11_PROGRAM"
    if (($(id -u) == 0)); then
        X11_RUN_AS=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
        chown nobody:nogroup "$X11_HOME"
        "${X11_RUN_AS[@]}" test -x "$X11_PROGRAM" ||
            e2e_fail "nobody cannot run $X11_PROGRAM: is $(dirname "$E2E_DIR") closed to others?"
    fi
}

x11_desktop() {
    local file=$1 size=${2:-${E2E_WIDTH}x$E2E_HEIGHT} width height
    width=${size%x*}
    height=${size#*x}
    if ((width <= 1024)); then
        convert "$X11_SAMPLE" -crop "${size}+0+0" +repage "$file"
        return
    fi
    # The sample desktop on the left, and right of it a picture that nothing could mistake
    # for it: a program that shows the wrong monitor's part fails the comparison.
    convert "$X11_SAMPLE" -background 'rgb(20,40,70)' -extent "1024x$height" \
        \( -size "$((width - 1024))x$height" gradient:'rgb(30,90,60)-rgb(200,170,60)' \
        -fill 'rgb(230,230,240)' -draw "rectangle 60,60 $((width - 1024 - 60)),200" \
        -fill 'rgb(120,30,60)' -draw "circle $(((width - 1024) / 2)),$((height / 2))
            $(((width - 1024) / 2 + 150)),$((height / 2))" \) \
        +append "$file"
}

x11__daemon_answers() {
    timeout 5 xscreensaver-command -time </dev/null >/dev/null 2>&1
}

x11_start_daemon() {
    local grab=${1:-nograb} config=$X11_HOME/.xscreensaver line
    shift || true
    command -v xscreensaver >/dev/null ||
        e2e_fail "xscreensaver is not installed (scripts/setup.sh installs it)"
    {
        echo "timeout: 0:30:00"
        echo "cycle: 0:00:00"
        echo "lock: False"
        echo "fade: False"
        echo "unfade: False"
        echo "splash: False"
        echo "dpmsEnabled: False"
        echo "mode: one"
        echo "selected: 0"
        # Off, Debian's system default (app-defaults) decides: a user who never opened the
        # settings has no line at all.
        [[ $grab != grab ]] || echo "grabDesktopImages: True"
        echo "programs: \\"
        # One program a line, each line ended by the two characters \n and a continuation.
        printf '  "varnolt" %s \\n\\\n' "$X11_PROGRAM"
        for line in "$@"; do
            printf '  %s \\n\\\n' "$line"
        done
        echo ""
    } >"$config"
    [[ -z ${X11_RUN_AS[*]} ]] || chown nobody:nogroup "$config"
    "${X11_RUN_AS[@]}" env HOME="$X11_HOME" xscreensaver -no-splash -verbose \
        </dev/null >"$E2E_DIR/daemon.log" 2>&1 &
    E2E_PIDS[daemon]=$!
    e2e_poll 20 x11__daemon_answers || e2e_fail "the daemon does not answer (see daemon.log)"
    xscreensaver-command -watch </dev/null >"$E2E_DIR/watch.log" 2>&1 &
    E2E_PIDS[watch]=$!
    X11_WATCH_LINE=0
    e2e_log "daemon ${E2E_PIDS[daemon]} on $DISPLAY (${grab})"
}

x11_command() {
    timeout 10 xscreensaver-command "$@" </dev/null >>"$E2E_DIR/commands.log" 2>&1 ||
        e2e_fail "xscreensaver-command $* failed"
}

x11__watch_has() {
    local found
    found=$(tail -n "+$((X11_WATCH_LINE + 1))" "$E2E_DIR/watch.log" | grep -n -m 1 -E "$1") ||
        return 1
    X11_WATCH_LINE=$((X11_WATCH_LINE + ${found%%:*}))
}

x11_wait_watch() {
    e2e_poll "$2" x11__watch_has "$1" || e2e_fail "no '$1' from the daemon within $2 s"
}

x11__no_gfx() {
    [[ -z $(x11_gfx_pid) ]]
}

x11_deactivate() {
    x11_command -deactivate
    x11_wait_watch '^UNBLANK' 10
    # An -activate while the old graphics process still ends blanks the screen with no program
    # (xscreensaver 6.06): no user is that quick, a test is. On a loaded machine the graphics
    # process once had not yet logged taking its SIGTERM 10 s later: a stall of the daemon's own.
    e2e_poll 30 x11__no_gfx || e2e_fail "the daemon's graphics process did not end"
}

x11_daemon_log_clean() {
    if grep -n -i -E 'crashed|abnormally' "$E2E_DIR/daemon.log" >&2; then
        e2e_fail "the daemon logged a program's failure"
    fi
}

x11_gfx_pid() {
    local pid
    for pid in $(ps -o pid= --ppid "${E2E_PIDS[daemon]}"); do
        [[ $({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null) == xscreensaver-gfx* ]] &&
            echo "$pid"
    done
    return 0
}

x11_program_pids() {
    [[ -n $X11_PROGRAM ]] || return 0
    # One process for the lot: the tests poll this while the program's first frames go by.
    pgrep -x -f "$X11_PROGRAM( .*)?" || true
}

x11__count_is() {
    (($(x11_program_pids | wc -l) == $1))
}

x11_wait_programs() {
    e2e_poll "$2" x11__count_is "$1" ||
        e2e_fail "expected $1 running program(s), found: $(x11_program_pids | tr '\n' ' ')"
    x11_program_pids
}

x11__all_gone() {
    local pid
    for pid in "$@"; do
        e2e__has_exited "$pid" || return 1
    done
}

x11_wait_no_program() {
    local seconds=${*: -1}
    set -- "${@:1:$#-1}"
    e2e_poll "$seconds" x11__all_gone "$@" || e2e_fail "still running after ${seconds}s: $*"
}

x11_start() {
    local name=$1
    shift
    "$X11_PROGRAM" "$@" </dev/null >"$E2E_DIR/$name.out" 2>"$E2E_DIR/$name.err" &
    E2E_PIDS[$name]=$!
    e2e_log "started $name: varnolt $* (process $!)"
}

x11_fixture() {
    [[ -x ${VARNOLT_X11_FIXTURE:-} ]] || e2e_fail "VARNOLT_X11_FIXTURE does not name the fixture"
    "$VARNOLT_X11_FIXTURE" "$@"
}

x11__has_output() {
    [[ -s $1 ]]
}

x11_fixture_window() {
    local name=$1
    shift
    [[ -x ${VARNOLT_X11_FIXTURE:-} ]] || e2e_fail "VARNOLT_X11_FIXTURE does not name the fixture"
    rm -f "$E2E_DIR/$name.id"
    # The fixture itself in the background, not a subshell around it: its id is what ends it.
    "$VARNOLT_X11_FIXTURE" window "$@" </dev/null >"$E2E_DIR/$name.id" 2>"$E2E_DIR/$name.err" &
    E2E_PIDS[$name]=$!
    e2e_poll 10 x11__has_output "$E2E_DIR/$name.id" ||
        e2e_fail "no window from x11_fixture window $*: $(cat "$E2E_DIR/$name.err")"
    X11_WINDOW=$(head -n 1 "$E2E_DIR/$name.id")
    [[ $X11_WINDOW =~ ^0x[0-9a-f]+$ ]] || e2e_fail "x11_fixture window $* printed '$X11_WINDOW'"
}

# import without a window to read waits for a click: never let it.
x11_import() {
    timeout 10 import "$@" 2>/dev/null
}

x11_top_windows() {
    xwininfo -root -children | awk '/^ *0x/ { n++ } END { print n + 0 }'
}

x11_changed() {
    local differing pixels
    differing=$(compare -metric AE -fuzz 6% "$1[$3]" "$2[$3]" null: 2>&1) || true
    [[ $differing =~ ^[0-9.e+]+$ ]] || e2e_fail "cannot compare $1 with $2: $differing"
    pixels=$(convert "$1[$3]" -format '%[fx:w*h]' info:)
    awk -v d="$differing" -v p="$pixels" 'BEGIN { printf "%d\n", 1000 * d / p }'
}

x11__screen_passes() {
    x11_import -window root "$E2E_DIR/screen.png" && "$@" "$E2E_DIR/screen.png"
}

x11_wait_screen() {
    local seconds=$1
    shift
    e2e_poll "$seconds" x11__screen_passes "$@"
}

x11_magenta_pixels() {
    convert "$1" -fuzz 8% -fill black +opaque 'rgb(255,0,255)' -fill white \
        -opaque 'rgb(255,0,255)' -format '%[fx:int(mean*w*h+0.5)]' info:
}

x11_keep_screen() {
    cp "$E2E_DIR/screen.png" "$E2E_DIR/$1.png"
    if [[ -n ${VARNOLT_E2E_OUT:-} ]]; then
        mkdir -p "$VARNOLT_E2E_OUT"
        cp "$E2E_DIR/screen.png" "$VARNOLT_E2E_OUT/$E2E_NAME-$1.png"
    fi
}

# The regions of a monitor WxH+X+Y that the checks read: its centre, a fifth of each side, and
# the middles of its left and right edges, which the burn reaches last (after 10 s at 60 frames
# a second it has not, measured on the sample desktop).
x11__regions() {
    local w h x y
    IFS='x+' read -r w h x y <<<"$1"
    X11_CENTRE="$((w / 5))x$((h / 5))+$((x + w * 2 / 5))+$((y + h * 2 / 5))"
    X11_LEFT="$((w / 10))x$((h / 8))+$x+$((y + h * 7 / 16))"
    X11_RIGHT="$((w / 10))x$((h / 8))+$((x + w - w / 10))+$((y + h * 7 / 16))"
}

x11_shows() {
    x11__regions "$2"
    # The first sparks and a scaled monitor's softened edges differ: 60 per mille is about 4 s
    # into the burn, where any other picture differs in most of its pixels.
    (($(x11_changed "$1" "$3" "$X11_LEFT") <= 10)) &&
        (($(x11_changed "$1" "$3" "$X11_RIGHT") <= 10)) &&
        (($(x11_changed "$1" "$3" "$2") <= 60))
}

x11_burns() {
    x11__regions "$2"
    (($(x11_changed "$1" "$3" "$X11_CENTRE") >= 700)) &&
        (($(x11_changed "$1" "$3" "$X11_LEFT") <= 10)) &&
        (($(x11_changed "$1" "$3" "$X11_RIGHT") <= 10))
}
