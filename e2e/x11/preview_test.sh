#!/bin/bash
# The settings dialog's preview: varnolt --window-id into a small child window of a visual
# other than the default (24 and 32 bits deep), holding the dialog's screenshot of the whole
# desktop. It shows that desktop in the window, follows a resize, burns, and ends on SIGTERM
# (by the signal) or when its window is destroyed.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

x11_init preview
e2e_start_xvfb 1024x768x24
desktop=$E2E_DIR/desktop.png
x11_desktop "$desktop"
e2e_set_root_picture "$desktop"
dialog=$(x11_fixture_window dialog --colour 303030 640x400+100+100)

# FILE, a read-back of the preview at its size, shows the desktop scaled into it: no pixel of
# the window's own magenta, and close to the desktop at that size.
previewShows() {
    local file=$1 size reference=$E2E_DIR/reference.png
    size=$(identify -format '%wx%h' "$file")
    convert "$desktop" -resize "$size!" "$reference"
    (($(x11_changed "$reference" "$file" "$size+0+0") <= 150)) &&
        [[ $(convert "$file" -fuzz 8% -fill black +opaque 'rgb(255,0,255)' -format '%[fx:int(255*mean)]' info:) == 0 ]]
}
previewBurns() {
    local size
    size=$(identify -format '%wx%h' "$1")
    x11_burns "$E2E_DIR/reference.png" "$size+0+0" "$1"
}
readBack() {
    import -window "$window" "$E2E_DIR/preview.png" 2>/dev/null && "$@" "$E2E_DIR/preview.png"
}

cases=("24|signal" "32|window destroyed")
for entry in "${cases[@]}"; do
    depth=${entry%%|*}
    ending=${entry#*|}
    window=$(x11_fixture_window preview --parent "$dialog" --visual other --depth "$depth" \
        --colour ff00ff --screenshot 565x317+20+20)
    XSCREENSAVER_WINDOW=$window x11_start program --window-id "$window"
    e2e_poll 10 readBack previewShows || e2e_fail "depth $depth: the preview does not show the desktop"
    cp "$E2E_DIR/preview.png" "$E2E_DIR/preview-$depth.png"
    xdotool windowsize "$window" 320 200
    e2e_poll 10 readBack previewShows ||
        e2e_fail "depth $depth: the preview does not fill its window after a resize"
    e2e_poll 20 readBack previewBurns || e2e_fail "depth $depth: the preview does not burn"
    cp "$E2E_DIR/preview.png" "$E2E_DIR/preview-$depth-burning.png"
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
