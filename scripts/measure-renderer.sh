#!/usr/bin/env bash
# Measures a cross-built renderer under Wine on a private 1024x768x24 Xvfb and reports, without
# judging: the time from its process's first DLL load to its first flip, the frames a second,
# and the CPU use of the whole process and of its main thread while it burns.
#
#   scripts/measure-renderer.sh RENDERER [SECONDS]
#
# RENDERER is a Varnolt.dll (build/mingw-x86_64/renderer/Varnolt.dll); SECONDS (default 8) is
# how long the burn is sampled, starting 2 s after the first flip. Wine's ddraw trace times the
# flips, which costs the renderer a few lines of output a frame.
set -euo pipefail

renderer=$(readlink -f "${1:?usage: measure-renderer.sh RENDERER [SECONDS]}")
seconds=${2:-8}
root=$(cd "$(dirname "$0")/.." && pwd)
export VARNOLT_E2E_BUDGET=$((seconds + 90))
# shellcheck source=../e2e/lib.sh
source "$root/e2e/lib.sh"
# shellcheck source=../e2e/renderer_lib.sh
source "$root/e2e/renderer_lib.sh"

e2e_init measure
e2e_start_xvfb
renderer_make_desktop "$E2E_DIR/desktop.png"
e2e_set_root_picture "$E2E_DIR/desktop.png"

# Started here rather than through scripts/wine/run, so that its trace can be read while it
# runs and its process is the one started.
trace=$E2E_DIR/renderer.trace
WINEDEBUG=+timestamp,+loaddll,trace+ddraw wine "$renderer" </dev/null >/dev/null 2>"$trace" &
E2E_PIDS[renderer]=$!

flips() { grep -c 'ddraw_surface1_Flip' "$trace" 2>/dev/null || true; }
hasFlipped() { (($(flips) > 0)); }
e2e_poll 60 hasFlipped || e2e_fail "no flip within 60 s"

# Wine runs the Windows process apart from the launcher: it is the process of our prefix whose
# command line is the renderer's Windows path.
winPath=$(e2e_winpath "$renderer")
pid=""
for proc in /proc/[0-9]*; do
    [[ $(tr '\0' '\n' 2>/dev/null <"$proc/cmdline" | head -1) == "$winPath" ]] || continue
    tr '\0' '\n' 2>/dev/null <"$proc/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    pid=${proc#/proc/}
done
[[ -n $pid ]] || e2e_fail "no process of the renderer found"

# Wine's timestamps are seconds of its own clock with millisecond steps.
stamp() { grep -m1 "$1" "$trace" | cut -d: -f1; }
started=$(stamp 'trace:loaddll')
firstFlip=$(stamp 'ddraw_surface1_Flip')

# utime + stime of a /proc stat line, in clock ticks; the name field may hold spaces.
cpuTicks() { sed 's/.*) //' "$1" | awk '{ print $12 + $13 }'; }
sleep 2
t0=$(date +%s.%N)
process0=$(cpuTicks "/proc/$pid/stat")
main0=$(cpuTicks "/proc/$pid/task/$pid/stat")
flips0=$(flips)
sleep "$seconds"
t1=$(date +%s.%N)
process1=$(cpuTicks "/proc/$pid/stat")
main1=$(cpuTicks "/proc/$pid/task/$pid/stat")
flips1=$(flips)
threads=$(find "/proc/$pid/task" -mindepth 1 -maxdepth 1 | wc -l)

e2e_key Escape
e2e_poll 30 e2e__has_exited "$pid" || e2e_log "the renderer did not end on Esc"

awk -v s="$started" -v f="$firstFlip" -v t0="$t0" -v t1="$t1" -v p0="$process0" \
    -v p1="$process1" -v m0="$main0" -v m1="$main1" -v n0="$flips0" -v n1="$flips1" \
    -v hz="$(getconf CLK_TCK)" -v threads="$threads" 'BEGIN {
    wall = t1 - t0
    printf "first DLL load to first flip: %.3f s\n", f - s
    printf "frames a second:              %.1f (%d flips in %.2f s)\n", (n1 - n0) / wall, n1 - n0, wall
    printf "whole process CPU:            %.0f %% of one core (%d threads)\n", 100 * (p1 - p0) / hz / wall, threads
    printf "main thread CPU:              %.0f %% of one core\n", 100 * (m1 - m0) / hz / wall
}'
