#!/usr/bin/env bash
# Measures the credits dialog of a cross-built host under Wine on a private 1024x768x24 Xvfb
# and reports, without judging: the fire's passes a second and the CPU use, while it burns, of
# the host's whole process, of its main thread, of the prefix's wineserver and of the X server.
#
#   scripts/measure-credits.sh HOST RENDERER [SECONDS]
#
# HOST is a Varnolt.scr (build/mingw-x86_64/saver/Varnolt.scr), RENDERER the Varnolt.dll that
# must lie beside it; SECONDS (default 10) is how long the fire is sampled, starting 3 s after
# its first pass. Wine's bitmap trace counts the passes, one line each: the picture goes to the
# screen through one StretchDIBits a pass.
set -euo pipefail

host=$(readlink -f "${1:?usage: measure-credits.sh HOST RENDERER [SECONDS]}")
renderer=$(readlink -f "${2:?usage: measure-credits.sh HOST RENDERER [SECONDS]}")
seconds=${3:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
export VARNOLT_E2E_BUDGET=$((seconds + 90))
# shellcheck source=../e2e/lib.sh
source "$root/e2e/lib.sh"

e2e_init measure-credits
e2e_start_xvfb
folder=$E2E_DIR/saver
mkdir -p "$folder"
cp "$host" "$folder/Varnolt.scr"
cp "$renderer" "$folder/Varnolt.dll"

# Started here rather than through scripts/wine/run, so that its trace can be read while it
# runs.
trace=$E2E_DIR/host.trace
WINEDEBUG=trace+bitmap wine "$folder/Varnolt.scr" /c </dev/null >/dev/null 2>"$trace" &
E2E_PIDS[host]=$!

# The copy of the 400 x 228 picture area; Wine's own windows copy small icons the same way.
passes() { grep -c 'StretchDIBits 0 0 400 228 ' "$trace" 2>/dev/null || true; }
hasPassed() { (($(passes) > 0)); }
e2e_poll 60 hasPassed || e2e_fail "no fire pass within 60 s"

# The Windows process is the one of our prefix whose command line starts with the host's path:
# its Windows path (x86_64: Wine runs it apart from the launcher) or its own (i686).
winPath=$(e2e_winpath "$folder/Varnolt.scr")
ownPrefix() { tr '\0' '\n' 2>/dev/null <"$1/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX"; }
pid=""
server=""
for proc in /proc/[0-9]*; do
    first=$(tr "\0" "\n" 2>/dev/null <"$proc/cmdline" | head -1 || true)
    case $first in
        "$winPath" | "$folder/Varnolt.scr") ownPrefix "$proc" && pid=${proc#/proc/} ;;
        */wineserver* | wineserver*) ownPrefix "$proc" && server=${proc#/proc/} ;;
    esac
done
[[ -n $pid ]] || e2e_fail "no process of the host found"
[[ -n $server ]] || e2e_log "no wineserver of the prefix found"
xvfb=$E2E_XVFB_PID

# utime + stime of a /proc stat line, in clock ticks; the name field may hold spaces.
cpuTicks() { [[ -r $1 ]] && sed 's/.*) //' "$1" | awk '{ print $12 + $13 }' || echo 0; }
sample() {
    echo "$(date +%s.%N) $(cpuTicks "/proc/$pid/stat") $(cpuTicks "/proc/$pid/task/$pid/stat")" \
        "$(cpuTicks "/proc/${server:-0}/stat") $(cpuTicks "/proc/$xvfb/stat") $(passes)"
}
sleep 3
read -r t0 process0 main0 server0 x0 passes0 < <(sample)
sleep "$seconds"
read -r t1 process1 main1 server1 x1 passes1 < <(sample)
threads=$(find "/proc/$pid/task" -mindepth 1 -maxdepth 1 | wc -l)

awk -v t0="$t0" -v t1="$t1" -v p0="$process0" -v p1="$process1" -v m0="$main0" -v m1="$main1" \
    -v s0="$server0" -v s1="$server1" -v x0="$x0" -v x1="$x1" -v n0="$passes0" -v n1="$passes1" \
    -v hz="$(getconf CLK_TCK)" -v threads="$threads" 'BEGIN {
    wall = t1 - t0
    printf "passes a second:      %.1f (%d passes in %.2f s)\n", (n1 - n0) / wall, n1 - n0, wall
    printf "host process CPU:     %.1f %% of one core (%d threads)\n", 100 * (p1 - p0) / hz / wall, threads
    printf "host main thread CPU: %.1f %% of one core\n", 100 * (m1 - m0) / hz / wall
    printf "wineserver CPU:       %.1f %% of one core\n", 100 * (s1 - s0) / hz / wall
    printf "Xvfb CPU:             %.1f %% of one core\n", 100 * (x1 - x0) / hz / wall
}'
