# What the renderer's end-to-end tests share: a desktop picture of their own and the measures
# read off screenshots. Source it after lib.sh.
# shellcheck shell=bash

# A 1024 x 768 desktop without black or fire colours: a blue-to-teal gradient with a few
# pale panels, so that flames (warm) and burnt holes (black) stand out in any screenshot.
renderer_make_desktop() {
    convert -size 1024x768 gradient:'rgb(40,70,160)-rgb(30,150,140)' \
        -fill 'rgb(200,220,240)' -draw 'rectangle 60,60 300,220' \
        -fill 'rgb(120,200,230)' -draw 'rectangle 700,480 960,700' \
        -fill 'rgb(90,110,200)' -draw 'circle 820,180 900,180' -depth 8 "$1" ||
        e2e_fail "could not draw the desktop picture"
}

# The share (0..1) of a screenshot's pixels in REGION (WxH+X+Y) that match an fx condition,
# measured on every fourth pixel for speed.
renderer__share() {
    convert "$1" -crop "$2" +repage -sample 25% -fx "$3" -format '%[fx:mean]' info:
}

# Burnt: black. Fire: red well above blue, as no pixel of the desktop picture is.
renderer_black_share() {
    renderer__share "$1" "$2" '(r<0.06 && g<0.06 && b<0.06) ? 1 : 0'
}
renderer_fire_share() {
    renderer__share "$1" "$2" '(r>0.45 && r>b+0.25) ? 1 : 0'
}

# True when a > b for two decimal numbers.
renderer_greater() {
    awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'
}

# Starts the renderer on the current display and waits for its window.
renderer_start() {
    [[ -n ${VARNOLT_RENDERER:-} ]] || e2e_fail "VARNOLT_RENDERER is not set"
    e2e_run_renderer renderer "$VARNOLT_RENDERER" 60
    e2e_wait_window test 30 >/dev/null
}

# Waits until the system's screen-saver flag reads $1 (1 on, 0 off): set-up switches it off
# after the window has appeared.
renderer__saver_reads() {
    [[ $(e2e_probe saver-active) == "$1" ]]
}
renderer_wait_saver() {
    e2e_poll 10 renderer__saver_reads "$1" ||
        e2e_fail "$2: the screen-saver flag does not read $1 (it reads $(e2e_probe saver-active))"
}
