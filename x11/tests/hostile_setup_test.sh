#!/bin/bash
# varnolt on set-ups that once went wrong: a stop while the start-up blocks on a FIFO, a window
# named as the wallpaper, a second screen's wallpaper read from the first, a huge --desktop
# picture held for the whole run, a window hidden by its unmapped parent drawn all the same. On a private Xvfb of two screens; every wait has a deadline.
#
#   hostile_setup_test.sh VARNOLT X_STAGE
set -euo pipefail

varnolt=$1
stage=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
xvfb=$here/../../scripts/wine/xvfb

work=$(mktemp -d)
server=
stageIn=
pids=()
# Ends what the test started: SIGTERM, then SIGKILL for one that does not heed it (the fault
# of the first case).
cleanup() {
    local pid tenths
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || continue
        tenths=20
        while kill -0 "$pid" 2>/dev/null && ((tenths-- > 0)); do
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [[ -z $stageIn ]] || exec {stageIn}>&-
    [[ -z $server ]] || "$xvfb" stop "$server" || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Polls `$@` every tenth of a second for at most 10 s.
poll() {
    local tenths=100
    until "$@"; do
        ((tenths-- > 0)) || return 1
        sleep 0.1
    done
}

# The pixel at x y of window $2 on screen $1 as ImageMagick names it, e.g. srgb(0,0,255); xwd
# reads a window only through the display name of its own screen.
pixelOf() {
    DISPLAY=${DISPLAY%.*}.$1 xwd -id "$2" -silent 2>/dev/null |
        convert xwd:- -format "%[pixel:p{$3,$4}]" info: 2>/dev/null
}
pixelIsNot() {
    local got
    got=$(pixelOf "$@")
    [[ -n $got && $got != "$5" ]]
}
catches() { (($(("0x$(awk '/^SigCgt/ {print $2}' "/proc/$1/status")" & (1 << ($2 - 1)))) != 0)); }
gone() { ! kill -0 "$1" 2>/dev/null; }

# 1. SIGTERM while the start-up waits for a FIFO nobody writes: it dies of the signal. The
#    SIGUSR1 handler shows that the start-up has set up its signals.
mkfifo "$work/fifo"
"$varnolt" --desktop "$work/fifo" 2>/dev/null &
pid=$!
pids+=("$pid")
poll catches "$pid" 10 || fail "varnolt never set up its signals"
kill -TERM "$pid"
poll gone "$pid" || fail "SIGTERM did not end a start-up blocked on a FIFO"
status=0
wait "$pid" || status=$?
((status == 143)) || fail "a start-up ended by SIGTERM gave status $status, not 143"

read -r display server < <("$xvfb" start 1024x768x24 -screen 1 800x600x16 -noreset)
export DISPLAY=$display.0 HOME=$work
coproc STAGE { "$stage"; }
exec {stageIn}>&"${STAGE[1]}"
stageOut=${STAGE[0]}
pids+=("$STAGE_PID")
ask() {
    echo "$*" >&"$stageIn"
    read -r -t 10 answer <&"$stageOut" || fail "x_stage gave no answer to: $*"
    echo "$answer"
}
startSaver() {
    "$varnolt" "$@" &
    pid=$!
    pids+=("$pid")
}

# 2. A window named as the wallpaper: what it shows is the screen, so the sample burns instead.
window=$(ask window 0 640 480 00ff00)
ask pixmap-property root0 _XROOTPMAP_ID "$window" >/dev/null
startSaver --window-id "$window" --hold-frame 0
poll pixelIsNot 0 "$window" 320 240 "srgb(0,255,0)" ||
    fail "the window named by _XROOTPMAP_ID was burnt as the wallpaper"
kill "$pid"

# 3. The wallpaper of a 16-bit second screen, read by a run on the first: blue stays blue.
paper=$(ask pixmap 1 800 600 16 001f)
ask pixmap-property root1 _XROOTPMAP_ID "$paper" >/dev/null
window=$(ask window 1 800 600 0)
startSaver --window-id "$window" --hold-frame 0
poll pixelIsNot 1 "$window" 400 300 "srgb(0,0,0)" || fail "nothing was drawn on the second screen"
got=$(pixelOf 1 "$window" 400 300)
[[ $got == "srgb(0,0,255)" ]] || fail "the second screen's blue wallpaper burnt as $got"
kill "$pid"

# 4. A 64-megapixel --desktop is fitted and let go: the run does not hold it.
python3 - "$work/big.png" <<'EOF'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
width, height = 10000, 6400
rows = zlib.compressobj(1)
data = b''.join(rows.compress(b'\0' + b'\x40\x80\xc0' * width) for _ in range(height)) + rows.flush()
header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
with open(sys.argv[1], 'wb') as out:
    out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', data) + chunk(b'IEND', b''))
EOF
window=$(ask window 0 1024 768 0)
startSaver --window-id "$window" --desktop "$work/big.png" --hold-frame 0
poll pixelIsNot 0 "$window" 512 384 "srgb(0,0,0)" || fail "the big picture was never shown"
resident=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
((resident < 100000)) || fail "varnolt holds $resident kB after showing a 64-megapixel picture"
kill "$pid"

# 5. A window whose parent is unmapped is not drawn: what the program writes (to the X server)
#    comes to a stop. A frame is written 60 times a second, so 0.3 s without a write is quiet.
written() { awk '/^wchar/ {print $2}' "/proc/$1/io"; }
quiet() {
    local before
    before=$(written "$1")
    sleep 0.3
    [[ $(written "$1") == "$before" ]]
}
parent=$(ask window 0 800 600 0)
window=$(ask child "$parent" 640 480 0)
startSaver --window-id "$window"
poll pixelIsNot 0 "$window" 320 240 "srgb(0,0,0)" || fail "the child window was never drawn"
ask unmap "$parent" >/dev/null
poll quiet "$pid" || fail "a window hidden by its unmapped parent was still drawn"
echo "PASS"
