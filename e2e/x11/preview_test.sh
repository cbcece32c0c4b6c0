#!/bin/bash
# The settings dialog's preview: varnolt --window-id into a small child window of a visual
# other than the default (24 and 32 bits deep), holding the dialog's screenshot of the whole
# desktop. It shows that desktop in the window and burns it, starts afresh on SIGUSR1, fills
# the window after a resize, and ends on SIGTERM (by the signal) or when its window is
# destroyed.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

x11_init preview
e2e_start_xvfb 1024x768x24
desktop=$E2E_DIR/desktop.png
x11_desktop "$desktop"
e2e_set_root_picture "$desktop"
x11_fixture_window dialog --colour 303030 640x400+100+100
dialog=$X11_WINDOW

# FILE, a read-back of the preview at its size, shows the desktop as it fills the window
# (scaled to cover it, centred) and no pixel of the window's own magenta. The server's bilinear
# scaling and ImageMagick's differ along the icons' edges: a few per cent there.
previewShows() {
    local file=$1 size reference=$E2E_DIR/reference.png
    size=$(identify -format '%wx%h' "$file")
    convert "$desktop" -filter Triangle -resize "$size^" -gravity center -extent "$size" \
        "$reference"
    (($(x11_magenta_pixels "$file") == 0)) || return 1
    x11__regions "$size+0+0"
    (($(x11_changed "$reference" "$file" "$X11_LEFT") <= 60)) &&
        (($(x11_changed "$reference" "$file" "$X11_RIGHT") <= 60)) &&
        (($(x11_changed "$reference" "$file" "$size+0+0") <= 100))
}
previewBurns() {
    local size
    size=$(identify -format '%wx%h' "$1")
    x11__regions "$size+0+0"
    (($(x11_changed "$E2E_DIR/reference.png" "$1" "$X11_CENTRE") >= 700))
}
# FILE is all drawn at 600 x 360 and no longer what the window showed before the resize.
paintedAndMoving() {
    [[ $(identify -format '%wx%h' "$1") == 600x360 ]] && (($(x11_magenta_pixels "$1") == 0)) &&
        ! compare -metric AE "$E2E_DIR/before-resize.png" "$1[565x317+0+0]" null: 2>/dev/null
}
readBack() {
    x11_import -window "$window" "$E2E_DIR/preview.png" && "$@" "$E2E_DIR/preview.png"
}

cases=("24|signal" "32|window destroyed")
for entry in "${cases[@]}"; do
    depth=${entry%%|*}
    ending=${entry#*|}
    x11_fixture_window preview --parent "$dialog" --visual other --depth "$depth" \
        --colour ff00ff --screenshot 565x317+20+20
    window=$X11_WINDOW
    XSCREENSAVER_WINDOW=$window x11_start program --window-id "$window"
    e2e_poll 10 readBack previewShows ||
        e2e_fail "depth $depth: the preview does not show the desktop"
    cp "$E2E_DIR/preview.png" "$E2E_DIR/preview-$depth.png"
    e2e_poll 20 readBack previewBurns || e2e_fail "depth $depth: the preview does not burn"
    cp "$E2E_DIR/preview.png" "$E2E_DIR/preview-$depth-burning.png"
    # SIGUSR1 (XSecureLock asks for a fresh start so) starts the burn again.
    kill -USR1 "${E2E_PIDS[program]}"
    e2e_poll 10 readBack previewShows || e2e_fail "depth $depth: no fresh start on SIGUSR1"
    # A larger window: what it uncovers is drawn (no magenta left) and the burn goes on there.
    cp "$E2E_DIR/preview.png" "$E2E_DIR/before-resize.png"
    xdotool windowsize "$window" 600 360
    e2e_poll 10 readBack paintedAndMoving ||
        e2e_fail "depth $depth: the preview does not fill its window after a resize"
    if [[ $ending == signal ]]; then
        kill -TERM "${E2E_PIDS[program]}"
        e2e_wait_exit program 5
        e2e_expect_eq "depth $depth: status after SIGTERM" 143 "$E2E_STATUS"
        kill "${E2E_PIDS[preview]}"
    else
        kill "${E2E_PIDS[preview]}"
        e2e_wait_exit program 5
    fi
    wait "${E2E_PIDS[preview]}" || true
    unset "E2E_PIDS[preview]"
done
e2e_log "passed"
