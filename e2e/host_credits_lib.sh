# What the credits dialog's end-to-end tests share: a saver folder, starting the host with a
# configure request, the dialog's place and the fire read off screenshots. Source it after
# lib.sh.
# shellcheck shell=bash

CREDITS_CAPTION='Varnolt(ScreenSaver)'
CREDITS_DIR=""

# A folder holding Varnolt.scr, and Varnolt.dll unless $1 is "no-renderer".
credits_make_folder() {
    [[ -n ${VARNOLT_HOST:-} && -f $VARNOLT_HOST ]] || e2e_fail "VARNOLT_HOST names no program"
    CREDITS_DIR="$E2E_DIR/saver"
    mkdir -p "$CREDITS_DIR"
    cp "$VARNOLT_HOST" "$CREDITS_DIR/Varnolt.scr"
    if [[ ${1:-} != no-renderer ]]; then
        [[ -n ${VARNOLT_RENDERER:-} && -f $VARNOLT_RENDERER ]] || e2e_fail "VARNOLT_RENDERER names no program"
        cp "$VARNOLT_RENDERER" "$CREDITS_DIR/Varnolt.dll"
    fi
}

# credits_start NAME ARGUMENT: starts the host in the background with that argument text.
credits_start() {
    e2e_wine_start "$1" "$CREDITS_DIR/Varnolt.scr" "$2"
}

# Prints the X window id of the dialog once it is there. Without a window manager the X window
# is the dialog's inside, so its geometry is the client area's.
credits_wait_dialog() {
    e2e_wait_window "$CREDITS_CAPTION" "${1:-30}"
}

# credits_client_point WINDOW X Y: prints the screen point of client pixel (X, Y).
credits_client_point() {
    # shellcheck disable=SC2034 # all that --shell sets, kept local; only X and Y are used
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$((X + $2)) $((Y + $3))"
}

# A real click (pointer moved there, button 1) at client pixel (X, Y) of WINDOW.
credits_click() {
    local point
    point=$(credits_client_point "$1" "$2" "$3")
    # shellcheck disable=SC2086
    xdotool mousemove $point click 1 || e2e_fail "xdotool could not click at $point"
}

# The fire's picture area Display: 400 x 228 pixels at client (8, 8) on a 96-dpi screen.
credits_display_geometry() {
    local point
    point=$(credits_client_point "$1" 8 8)
    echo "400x228+${point% *}+${point#* }"
}

# Shares (0..1) of the picture area's pixels, on every second pixel: lit is anything not black;
# fire is red well above blue, the black-red-yellow ramps.
credits__share() {
    convert "$1" -crop "$2" +repage -sample 50% -fx "$3" -format '%[fx:mean]' info:
}
credits_lit_share() {
    credits__share "$1" "$2" '(r>0.06 || g>0.06 || b>0.06) ? 1 : 0'
}
credits_fire_share() {
    credits__share "$1" "$2" '(r>0.45 && r>b+0.25) ? 1 : 0'
}

credits_greater() {
    awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'
}

# Waits until the picture area of WINDOW shows fire colours: the dialog is up and takes clicks
# (a click while Wine is still mapping the window can be lost).
credits__burning() {
    e2e_screenshot "$E2E_DIR/burning.png"
    credits_greater "$(credits_fire_share "$E2E_DIR/burning.png" "$(credits_display_geometry "$1")")" 0.02
}
credits_wait_burning() {
    e2e_poll "${2:-20}" credits__burning "$1" || e2e_fail "no fire colours in the dialog's picture area"
}
