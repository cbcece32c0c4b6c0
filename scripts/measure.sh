#!/usr/bin/env bash
# Measures a cross-built program under Wine on a private 1024x768x24 Xvfb and reports, without
# judging, how fast it draws and the CPU use, while it draws, of its whole process, of its main
# thread, of the prefix's wineserver and of the X server.
#
#   scripts/measure.sh renderer RENDERER [SECONDS]
#       RENDERER is a Varnolt.dll (build/mingw-x86_64/renderer/Varnolt.dll), burning a desktop
#       of its own: also the time from its process's first DLL load to its first flip, then
#       the frames a second over SECONDS (default 8) from 2 s after the first flip. Wine's
#       ddraw trace times the flips, which costs the renderer a few lines of output a frame.
#   scripts/measure.sh credits HOST RENDERER [SECONDS]
#       HOST is a Varnolt.scr (build/mingw-x86_64/saver/Varnolt.scr), RENDERER the Varnolt.dll
#       that must lie beside it: the credits dialog's fire passes a second over SECONDS
#       (default 10) from 3 s after its first pass. Wine's bitmap trace counts the passes, one
#       line each: the picture goes to the screen through one StretchDIBits a pass.
set -euo pipefail

usage="usage: measure.sh renderer RENDERER [SECONDS] | measure.sh credits HOST RENDERER [SECONDS]"
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-}
case $what:$# in
    renderer:[23]) renderer=$2; seconds=${3:-8}; settle=2 ;;
    credits:[34]) host=$2; renderer=$3; seconds=${4:-10}; settle=3 ;;
    *) echo "$usage" >&2; exit 2 ;;
esac
for file in "$renderer" ${host:+"$host"}; do
    [[ -f $file ]] || { echo "measure.sh: no program at $file" >&2; exit 2; }
done
renderer=$(realpath "$renderer")
[[ -z ${host:-} ]] || host=$(realpath "$host")
if [[ ! $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "measure.sh: SECONDS must be a whole number" >&2
    exit 2
fi
export VARNOLT_E2E_BUDGET=$((seconds + 90))
# shellcheck source=../e2e/lib.sh
source "$root/e2e/lib.sh"
# shellcheck source=../e2e/renderer_lib.sh
source "$root/e2e/renderer_lib.sh"

e2e_init "measure-$what"
e2e_start_xvfb
trace=$E2E_DIR/$what.trace

# Each program is started here rather than through scripts/wine/run, so that its trace can be
# read while it runs. events counts what it has drawn so far: the renderer's flips, the
# dialog's copies of its 400 x 228 picture area (Wine's own windows copy small icons the same
# way).
if [[ $what == renderer ]]; then
    renderer_make_desktop "$E2E_DIR/desktop.png"
    e2e_set_root_picture "$E2E_DIR/desktop.png"
    WINEDEBUG=+timestamp,+loaddll,trace+ddraw wine "$renderer" </dev/null >/dev/null 2>"$trace" &
    E2E_PIDS[renderer]=$!
    program=Varnolt.dll
    unit="frames a second"
    events() { grep -c 'ddraw_surface1_Flip' "$trace" 2>/dev/null || true; }
else
    folder=$E2E_DIR/saver
    mkdir -p "$folder"
    cp "$host" "$folder/Varnolt.scr"
    cp "$renderer" "$folder/Varnolt.dll"
    WINEDEBUG=trace+bitmap wine "$folder/Varnolt.scr" /c </dev/null >/dev/null 2>"$trace" &
    E2E_PIDS[host]=$!
    program=Varnolt.scr
    unit="passes a second"
    events() { grep -c 'StretchDIBits 0 0 400 228 ' "$trace" 2>/dev/null || true; }
fi
hasDrawn() { (($(events) > 0)); }
e2e_poll 60 hasDrawn || e2e_fail "$program drew nothing within 60 s"

pid=$(e2e_unix_pids "$program" | tail -n 1)
[[ -n $pid ]] || e2e_fail "no process of $program found"
server=$(e2e_unix_pids 'wineserver*' | head -n 1)
[[ -n $server ]] || e2e_log "no wineserver of the prefix found"

# utime + stime of a /proc stat line, in clock ticks (0 for a process that has gone); the name
# field may hold spaces.
cpuTicks() { [[ -r $1 ]] && sed 's/.*) //' "$1" | awk '{ print $12 + $13 }' || echo 0; }
sample() {
    echo "$(date +%s.%N) $(cpuTicks "/proc/$pid/stat") $(cpuTicks "/proc/$pid/task/$pid/stat")" \
        "$(cpuTicks "/proc/${server:-0}/stat") $(cpuTicks "/proc/$E2E_XVFB_PID/stat") $(events)"
}
sleep "$settle"
read -r t0 process0 main0 server0 x0 events0 < <(sample)
sleep "$seconds"
read -r t1 process1 main1 server1 x1 events1 < <(sample)
threads=$(find "/proc/$pid/task" -mindepth 1 -maxdepth 1 | wc -l)

if [[ $what == renderer ]]; then
    # Wine's timestamps are seconds of its own clock with millisecond steps.
    stamp() { grep -m1 "$1" "$trace" | cut -d: -f1; }
    awk -v s="$(stamp 'trace:loaddll')" -v f="$(stamp 'ddraw_surface1_Flip')" \
        'BEGIN { printf "first DLL load to first flip: %.3f s\n", f - s }'
fi
awk -v t0="$t0" -v t1="$t1" -v p0="$process0" -v p1="$process1" -v m0="$main0" -v m1="$main1" \
    -v s0="$server0" -v s1="$server1" -v x0="$x0" -v x1="$x1" -v n0="$events0" -v n1="$events1" \
    -v hz="$(getconf CLK_TCK)" -v threads="$threads" -v unit="$unit" -v program="$program" '
    function share(a, b) { return 100 * (b - a) / hz / wall }
    BEGIN {
        wall = t1 - t0
        split(unit, word, " ")
        printf "%-29s %.1f (%d %s in %.2f s)\n", unit ":", (n1 - n0) / wall, n1 - n0, word[1],
            wall
        printf "%-29s %.1f %% of one core (%d threads)\n", program " process CPU:",
            share(p0, p1), threads
        printf "%-29s %.1f %% of one core\n", program " main thread CPU:", share(m0, m1)
        printf "%-29s %.1f %% of one core\n", "wineserver CPU:", share(s0, s1)
        printf "%-29s %.1f %% of one core\n", "Xvfb CPU:", share(x0, x1)
    }'

if [[ $what == renderer ]]; then
    e2e_key Escape
    e2e_poll 30 e2e__has_exited "$pid" || e2e_log "the renderer did not end on Esc"
fi
