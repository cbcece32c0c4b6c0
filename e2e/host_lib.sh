# What the host's end-to-end tests share: the saver installed in a folder of its own, started
# the way the system starts it, and what the tests read back through the window system.
# Source it after lib.sh.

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
        e2e_log "$name: last process gone $((gone - since)) ms $what"
        ((gone - since < deadline)) || e2e_fail "$name took $((gone - since)) ms to go $what"
    done < <(tr -d '\r' <"$E2E_DIR/watch.out")
}

# Fails unless no process of the saver or its renderer is left.
host_expect_none_left() {
    e2e_expect_eq "Varnolt.dll processes left" 0 "$(host_processes Varnolt.dll)"
    e2e_expect_eq "Varnolt.scr processes left" 0 "$(host_processes Varnolt.scr)"
}

# The pointer at the screen's bottom-right pixel, where the saver parks it.
host_pointer_in_corner() {
    xdotool mousemove $((E2E_WIDTH - 1)) $((E2E_HEIGHT - 1))
}

# Settings of this test's Wine prefix, made once the X server runs (a registry change made
# without a display leaves a session that can never make windows):
# - Japanese text in the message box is drawn with a CJK font instead of empty boxes;
# - windows are not "managed": with no window manager on the bare Xvfb, Wine would wait 2 s
#   for one each time a screen-sized window is taken down.
host_prepare_prefix() {
    e2e_wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /t REG_SZ \
        /d 'Noto Sans CJK JP' /f >/dev/null || e2e_fail "could not set the CJK font"
    e2e_wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null ||
        e2e_fail "could not set unmanaged windows"
    # The settings take effect in the next session.
    "$E2E_WINE/prefix" stop "$WINEPREFIX"
}
