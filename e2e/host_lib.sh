# What the host's end-to-end tests share: the saver installed in a folder of its own, started
# the way the system starts it, and what the tests read back through the window system.
# Source it after lib.sh.
# shellcheck shell=bash

HOST_DIR=""

# Copies Varnolt.scr into "$E2E_DIR/saver folder" (a blank in the path, as under Program
# Files), with the file given as its renderer beside it unless that is "none".
host_install() {
    local renderer=${1:-${VARNOLT_RENDERER:-}}
    [[ -n ${VARNOLT_HOST:-} ]] || e2e_fail "VARNOLT_HOST is not set"
    HOST_DIR="$E2E_DIR/saver folder"
    mkdir -p "$HOST_DIR"
    cp "$VARNOLT_HOST" "$HOST_DIR/Varnolt.scr"
    if [[ $renderer != none ]]; then
        [[ -n $renderer ]] || e2e_fail "VARNOLT_RENDERER is not set"
        cp "$renderer" "$HOST_DIR/Varnolt.dll"
    fi
}

# Starts the installed saver in the background as NAME with the argument text TEXT. Its words
# are passed one by one: Wine would put quotes around an argument that holds a blank.
host_start() {
    local name=$1 words=()
    read -r -a words <<<"${2:-}"
    e2e_wine_start "$name" "$HOST_DIR/Varnolt.scr" "${words[@]}"
}

# How many processes run the executable NAME.
host_processes() {
    e2e_probe processes "$1"
}

host__count_is() {
    [[ $(host_processes "$1") == "$2" ]]
}

# Waits until exactly COUNT processes run NAME.
host_wait_processes() {
    e2e_poll "$3" host__count_is "$1" "$2" ||
        e2e_fail "expected $2 processes of $1 within $3 s, there are $(host_processes "$1")"
}

# Starts watching the processes of the saver and its renderer go (varnolt_probe wait-gone, at
# most SECONDS) and returns once the watcher is looking.
host_watch_start() {
    e2e_wine_start watch "$VARNOLT_PROBE" wait-gone $(($1 * 1000)) Varnolt.dll Varnolt.scr
    # Listed beside the probe that counts.
    host_wait_processes varnolt_probe.exe 2 10
}

# host_watch_expect_gone SINCE_MS DEADLINE_MS WHAT: waits for the watcher and fails unless the
# last process of each was gone less than DEADLINE_MS after SINCE_MS (Unix time), which WHAT
# names in the log ("after the host was killed").
host_watch_expect_gone() {
    local since=$1 deadline=$2 what=$3 name gone
    e2e_wait_exit watch 25
    e2e_expect_eq "saver and renderer gone $what" 0 "$E2E_STATUS"
    while read -r name gone; do
        if ((gone < since)); then
            e2e_log "$name: none was running by then"
            continue
        fi
        e2e_log "$name: last process gone $((gone - since)) ms $what"
        ((gone - since < deadline)) || e2e_fail "$name took $((gone - since)) ms to go $what"
    done < <(tr -d '\r' <"$E2E_DIR/watch.out")
}

# host_expect_preview_child "ISCHILD PARENT X Y W H PW PH": waits for the host's preview window
# inside the probe's "Preview Area" window to read so (varnolt_probe child), and checks it. The
# child shows up as soon as it is reparented, a moment before it is sized.
host_expect_preview_child() {
    e2e_poll 20 host__preview_child_is "$1" ||
        [[ -s $E2E_DIR/child.txt ]] || e2e_fail "no preview window inside the parent"
    e2e_expect_eq "IsChild, GetParent, place and size in the parent's client area" "$1" \
        "$(cat "$E2E_DIR/child.txt")"
}

host__preview_child_is() {
    e2e_probe child "Preview Window" "Preview Area" >"$E2E_DIR/child.txt" &&
        [[ $(cat "$E2E_DIR/child.txt") == "$1" ]]
}

# Fails unless no process of the saver or its renderer is left.
host_expect_none_left() {
    e2e_expect_eq "Varnolt.dll processes left" 0 "$(host_processes Varnolt.dll)"
    e2e_expect_eq "Varnolt.scr processes left" 0 "$(host_processes Varnolt.scr)"
}

# host_window_geometry WINDOW: prints the X window's place and size as "X Y WIDTH HEIGHT".
host_window_geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

host__geometry_is() {
    [[ $(host_window_geometry "$1") == "$2" ]]
}

# host_expect_geometry WINDOW "X Y WIDTH HEIGHT": waits for the X window to get that place and
# size (Wine can name the X window before it has its size), then checks it.
host_expect_geometry() {
    e2e_poll 10 host__geometry_is "$1" "$2" || true
    e2e_expect_eq "geometry of X window $1" "$2" "$(host_window_geometry "$1")"
}

# host_band_keeps NAME COUNT POINT..: with the pointer at each "X Y" in turn for longer than a
# tick, COUNT processes of NAME still run afterwards: none of the points stopped the saver.
host_band_keeps() {
    local name=$1 count=$2 point
    shift 2
    for point in "$@"; do
        # shellcheck disable=SC2086
        xdotool mousemove $point
        sleep 0.7
    done
    # Time for a stop at the last point to take effect.
    sleep 0.7
    e2e_expect_eq "$name processes after the cursor was at $(printf '(%s) ' "$@")" "$count" \
        "$(host_processes "$name")"
}

# host_expect_copy SHOT DESKTOP [REGION]: takes screenshots into SHOT until they show the saver's
# copy of DESKTOP (a picture of the whole X screen) on the primary monitor at REGION (WxH+X+Y of
# the X screen, the whole screen by default), for up to 10 s: three black columns at its left
# edge, then the desktop moved three pixels right, to the pixel.
host_expect_copy() {
    local shot=$1 desktop=$2 region=${3:-${E2E_WIDTH}x$E2E_HEIGHT+0+0} w h x y
    IFS='x+' read -r w h x y <<<"$region"
    convert "$desktop" -alpha off -crop "$((w - 3))x$h+$x+$y" +repage "$E2E_DIR/copy-expected.png"
    e2e_poll 10 host__copy_shown "$shot" "$w" "$h" "$x" "$y" || true
    e2e_expect_eq "the black strip at the copy's left edge" "0 0 0" \
        "$(e2e_region_mean "$shot" "3x$h+$x+$y")"
    e2e_expect_eq "pixels of the copy ($region) that differ from the shifted desktop" 0 \
        "$(host__copy_difference "$shot" "$w" "$h" "$x" "$y")"
}

host__copy_difference() {
    convert "$1" -crop "$(($2 - 3))x$3+$(($4 + 3))+$5" +repage "$E2E_DIR/copy-shown.png"
    compare -metric AE "$E2E_DIR/copy-expected.png" "$E2E_DIR/copy-shown.png" null: 2>&1 || true
}

host__copy_shown() {
    e2e_screenshot "$1"
    [[ $(e2e_region_mean "$1" "3x$3+$4+$5") == "0 0 0" && $(host__copy_difference "$@") == 0 ]]
}

# host_expect_black SHOT REGION: every pixel of REGION (WxH+X+Y) of the screenshot is black.
host_expect_black() {
    e2e_expect_eq "brightest channel in $2" 0 "$(convert "$1" -crop "$2" +repage -format '%[max]' info:)"
}

# host_stop_timed X Y: moves the pointer to (X, Y), which must stop the saver, and waits until
# no process of the saver or its renderer is left, within 1.5 s of the move (the 500 ms tick,
# then the stop loop).
host_stop_timed() {
    local moved
    host_watch_start 20
    moved=$(date +%s%3N)
    xdotool mousemove "$1" "$2"
    host_watch_expect_gone "$moved" 1500 "after the cursor left the band"
}

# The pointer at the screen's bottom-right pixel, where the saver parks it.
host_pointer_in_corner() {
    xdotool mousemove $((E2E_WIDTH - 1)) $((E2E_HEIGHT - 1))
}

# host_wine_settings LINE..: writes the registry lines (as a .reg file holds them: "[KEY]", then
# "NAME"="TEXT" or "NAME"=dword:HEX; a backslash in TEXT written \\) into
# this test's Wine prefix with one regedit, and ends the session so that the next program
# starts one that reads them. Call it once the X server runs: a registry change made without
# a display leaves a session that can never make windows.
host_wine_settings() {
    local file="$E2E_DIR/settings.reg"
    { printf 'REGEDIT4\r\n'; printf '\r\n%s' "$@"; printf '\r\n'; } >"$file"
    e2e_wine regedit /S "$(e2e_winpath "$file")" >/dev/null || e2e_fail "regedit could not import $*"
    "$E2E_WINE/prefix" stop "$WINEPREFIX"
}

# Settings of this test's Wine prefix, and any further LINEs as host_wine_settings takes them:
# - Japanese text in the message box is drawn with a CJK font instead of empty boxes;
# - windows are not "managed": with no window manager on the bare Xvfb, Wine would wait 2 s
#   for one each time a screen-sized window is taken down.
host_prepare_prefix() {
    host_wine_settings '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
        '"MS UI Gothic"="Noto Sans CJK JP"' \
        '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' '"Managed"="N"' "$@"
}
