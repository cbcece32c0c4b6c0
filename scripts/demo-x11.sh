#!/usr/bin/env bash
# The native X11 saver's part of the demo (scripts/demo.sh runs it after the Windows one):
# varnolt under a real xscreensaver daemon on a virtual 1024 x 768 display that shows the
# sample desktop, activated as after the idle timeout, screenshots of its burn every second,
# then deactivated as by a user; then the settings' preview, a small window of another visual.
#
#   scripts/demo-x11.sh VARNOLT [--display] [--out DIR]
#
# VARNOLT    the program (build/native/x11/varnolt)
# --display  instead, run `varnolt --fullscreen` on your own X display ($DISPLAY): your desktop
#            burns until you move the mouse, press a key or click
# --out DIR  where the screenshots go (default: out/demo/x11)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=""
out=$root/out/demo/x11
ownDisplay=0
while [[ $# -gt 0 ]]; do
    case $1 in
        --display) ownDisplay=1 ;;
        --out) out=${2:?--out needs a folder}; shift ;;
        -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "demo-x11.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
        *) program=$1 ;;
    esac
    shift
done
[[ -x $program ]] || { echo "demo-x11.sh: give the program varnolt (see --help)" >&2; exit 2; }
program=$(readlink -f "$program")

if ((ownDisplay)); then
    [[ -n ${DISPLAY:-} ]] || { echo "demo-x11.sh: --display needs \$DISPLAY" >&2; exit 2; }
    echo "== varnolt --fullscreen on $DISPLAY: move the mouse, press a key or click to end it"
    "$program" --fullscreen
    exit
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.png
export VARNOLT=$program VARNOLT_E2E_BUDGET=120
export VARNOLT_X11_FIXTURE=${VARNOLT_X11_FIXTURE:-$(dirname "$program")/../e2e/x11/x11_fixture}
# shellcheck source=../e2e/x11/lib.sh
source "$root/e2e/x11/lib.sh"
x11_init demo-x11
e2e_start_xvfb 1024x768x24
e2e_set_root_picture "$X11_SAMPLE"
x11_start_daemon grab

echo "== varnolt under xscreensaver"
x11_command -activate
x11_wait_watch '^RUN 1$' 10
x11_wait_programs 1 10 >/dev/null
for i in $(seq -w 0 15); do
    x11_import -window root "$out/shot-$i.png"
    sleep 1
done
x11_command -deactivate
x11_wait_watch '^UNBLANK' 10
x11_daemon_log_clean
echo "activated, burnt and deactivated cleanly; screenshots in $out"

echo "== the settings' preview: varnolt --window-id in a small window of another visual"
x11_fixture_window dialog --colour 303030 640x400+192+184
x11_fixture_window preview --parent "$X11_WINDOW" --visual other --depth 32 --screenshot \
    565x317+37+41
preview=$X11_WINDOW
x11_start program --window-id "$preview"
for i in 0 1 2 3; do
    sleep 1
    x11_import -window root "$out/preview-$i.png"
done
kill -TERM "${E2E_PIDS[program]}"
e2e_wait_exit program 5
echo "the preview ended with status $E2E_STATUS on SIGTERM; screenshots in $out/preview-*.png"
